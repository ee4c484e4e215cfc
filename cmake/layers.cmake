# One static library per folder of src/. A layer sees only its own headers and those of the
# layers it names: each library's include root holds a single link to its own folder, so an
# include of a layer that is not a declared dependency fails to compile.
function(ombrisk_layer_includes name)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(ombrisk_${name} PUBLIC ${root})
endfunction()

function(ombrisk_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(ombrisk_${name} STATIC ${sources})
  ombrisk_layer_includes(${name})
  foreach(dep IN LISTS LAYER_DEPENDS)
    target_link_libraries(ombrisk_${name} PUBLIC ombrisk_${dep})
  endforeach()
  target_link_libraries(ombrisk_${name} PUBLIC ${LAYER_LIBRARIES})
endfunction()
