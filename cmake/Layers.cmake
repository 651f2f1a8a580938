# The layers of the tree, one static library each, and the include roots that make the arrows
# between them a matter of compiling.
#
# Every source includes by folder ("board/ArduinoLink.h"). A layer's target does not get the top
# of the tree as its include root but a directory of its own in the build tree that holds one
# link per folder it may see: its own and those of the layers below it. An include that points
# upwards then names a folder that is not there and does not compile.
#
# Sources: X/*.cpp, plus X/posix/*.cpp on POSIX systems or X/windows/*.cpp on Windows: one
# header per operating-system seam in X/, one source per platform beside it.

if(WIN32)
  set(MORVANE_PLATFORM windows)
else()
  set(MORVANE_PLATFORM posix)
endif()

set(MORVANE_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# morvane_include_root(<target> <folder>...): gives target's own sources an include root that
# shows exactly the folders named. It is not handed on: a target that uses this one gets a root
# of its own.
function(morvane_include_root target)
  set(folders ${ARGN})
  set(root ${MORVANE_LAYER_ROOTS}/${target})
  # Only the links themselves go; what they point to is the source tree.
  file(GLOB old_links LIST_DIRECTORIES true ${root}/*)
  foreach(link ${old_links})
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${folders})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} RESULT failed SYMBOLIC)
    if(failed)
      # Without symbolic links (some Windows set-ups) the whole tree is visible: the build still
      # works, only the arrows go unchecked here.
      message(WARNING "Cannot link ${folder} into ${root} (${failed}); the layer arrows are not checked")
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
      return()
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# morvane_layer(<folder> [USES <layer>...] [EXCLUDE <file>...]): the static library
# morvane_<folder> from the folder's sources, linking the layers it uses (and through them the
# layers below), seeing only those folders.
function(morvane_layer folder)
  cmake_parse_arguments(LAYER "" "" "USES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/${MORVANE_PLATFORM}/*.cpp)
  foreach(excluded ${LAYER_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  set(visible ${folder})
  foreach(used ${LAYER_USES})
    if(NOT TARGET morvane_${used})
      message(FATAL_ERROR "Layer ${folder} uses ${used}, which is not declared before it")
    endif()
    get_property(below GLOBAL PROPERTY MORVANE_SEES_${used})
    list(APPEND visible ${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY MORVANE_SEES_${folder} ${visible})
  set_property(GLOBAL APPEND PROPERTY MORVANE_LAYERS morvane_${folder})

  add_library(morvane_${folder} STATIC ${sources})
  morvane_include_root(morvane_${folder} ${visible})
  foreach(used ${LAYER_USES})
    target_link_libraries(morvane_${folder} PUBLIC morvane_${used})
  endforeach()
endfunction()

# morvane_sees_layer(<target> <layer>): target's own sources see what the layer's sources see
# (the layer is morvane_<layer>: a layer of the core, or sim).
function(morvane_sees_layer target layer)
  get_target_property(layer_includes morvane_${layer} INCLUDE_DIRECTORIES)
  target_include_directories(${target} PRIVATE ${layer_includes})
endfunction()

# morvane_links_no_layer(<target>): fails the configuration when target links any layer
# (called once every target is complete).
function(morvane_links_no_layer target)
  get_property(layers GLOBAL PROPERTY MORVANE_LAYERS)
  get_target_property(linked ${target} LINK_LIBRARIES)
  foreach(library ${linked})
    if(library IN_LIST layers)
      message(FATAL_ERROR "${target} must not link ${library}: the virtual board is independent of the core")
    endif()
  endforeach()
endfunction()
