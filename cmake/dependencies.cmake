# The Debian libraries the core is built on (scripts/install-deps.sh installs them).
find_package(nlohmann_json 3.11 REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(AVIF REQUIRED IMPORTED_TARGET libavif)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)

# Debian's zopfli ships neither a pkg-config file nor a CMake package.
find_path(ZOPFLI_INCLUDE_DIR zopfli.h PATH_SUFFIXES zopfli REQUIRED)
find_library(ZOPFLI_LIBRARY zopfli REQUIRED)
add_library(ZOPFLI::zopfli UNKNOWN IMPORTED)
set_target_properties(ZOPFLI::zopfli PROPERTIES IMPORTED_LOCATION "${ZOPFLI_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ZOPFLI_INCLUDE_DIR}")

# The HEIF and AVIF libraries are opened at run time, when an image first needs them (their codec
# chains would otherwise be loaded at every start). The program is built against their headers
# and asks the loader for them by soname.
function(ombrisk_soname out library)
  execute_process(COMMAND objdump -p "${library}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" match "${dump}")
  if(failed OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
list(GET HEIF_LINK_LIBRARIES 0 OMBRISK_LIBHEIF_PATH)
list(GET AVIF_LINK_LIBRARIES 0 OMBRISK_LIBAVIF_PATH)
ombrisk_soname(OMBRISK_LIBHEIF_SONAME "${OMBRISK_LIBHEIF_PATH}")
ombrisk_soname(OMBRISK_LIBAVIF_SONAME "${OMBRISK_LIBAVIF_PATH}")
# Headers only: the same targets without their libraries.
add_library(ombrisk_heif_headers INTERFACE)
target_include_directories(ombrisk_heif_headers INTERFACE ${HEIF_INCLUDE_DIRS})
target_compile_definitions(ombrisk_heif_headers INTERFACE
  OMBRISK_LIBHEIF_SONAME="${OMBRISK_LIBHEIF_SONAME}")
add_library(ombrisk_avif_headers INTERFACE)
target_include_directories(ombrisk_avif_headers INTERFACE ${AVIF_INCLUDE_DIRS})
target_compile_definitions(ombrisk_avif_headers INTERFACE
  OMBRISK_LIBAVIF_SONAME="${OMBRISK_LIBAVIF_SONAME}")
