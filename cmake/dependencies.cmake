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
