# ondravel_layer(NAME [USES layer...]): the static library ondravel_<NAME> of the sources of
# Src/<NAME>/ (globbed), linking the layers it USES (and through them everything below).
#
# A layer's sources see the headers of their own folder and of the layers below, and nothing else:
# each layer publishes a view, a directory holding one link to its own folder, and a target's include
# path is the union of its own view and the views of what it links. An include of a higher layer
# ("manager/CGestionMaj.h" from fs) finds no such file and fails to build.
function(ondravel_layer name)
  cmake_parse_arguments(LAYER "" "" "USES" ${ARGN})
  set(target ondravel_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${name} SYMBOLIC)
  # The build tree's view only: an installed layer (the host kit) names its installed headers.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
  foreach(used IN LISTS LAYER_USES)
    target_link_libraries(${target} PUBLIC ondravel_${used})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ONDRAVEL_LAYER_TARGETS ${target})
endfunction()
