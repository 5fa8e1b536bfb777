# One layer of the tree: a library and the include root that is all a target
# linking it sees of it.
#
#   rotozoom_library(NAME [IN_TREE] [FOLDER dir] [SOURCES file...] [HEADERS file...])
#
# makes the target rotozoom_NAME (librotozoom-NAME.a; an interface library
# when there are no sources), also called Rotozoom::NAME, in the tree and in
# the installed package. Its public HEADERS, named from the calling folder,
# are staged as FOLDER/... (NAME/... unless told) in an include folder of the
# layer's own, the one include directory the target passes on; everything
# else in the folder stays private to it. So a source that includes a header
# of a layer its target does not link fails to compile. The headers are
# installed under include/rotozoom with the same names, and the target is
# exported, unless IN_TREE says it is only for the tree's own tests and
# benchmarks.
#
# The layer's dependencies are declared with target_link_libraries as usual:
# PUBLIC where its headers include the other layer's, PRIVATE where only its
# sources do.
function(rotozoom_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "IN_TREE" "FOLDER" "SOURCES;HEADERS")
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${name})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  # Staged afresh at each configure: a header taken off the list is gone.
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS arg_HEADERS)
    set(staged ${root}/${arg_FOLDER}/${header})
    get_filename_component(staged_dir ${staged} DIRECTORY)
    file(MAKE_DIRECTORY ${staged_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${staged} SYMBOLIC)
    if(NOT arg_IN_TREE)
      get_filename_component(sub ${arg_FOLDER}/${header} DIRECTORY)
      install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rotozoom/${sub})
    endif()
  endforeach()

  if(arg_SOURCES)
    add_library(rotozoom_${name} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(rotozoom_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(Rotozoom::${name} ALIAS rotozoom_${name})
  set_target_properties(rotozoom_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME rotozoom-${name})
  if(arg_HEADERS)
    target_include_directories(rotozoom_${name} ${scope}
      $<BUILD_INTERFACE:${root}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/rotozoom>)
  endif()
  if(NOT arg_IN_TREE)
    set_property(GLOBAL APPEND PROPERTY ROTOZOOM_EXPORTED_LIBRARIES rotozoom_${name})
  endif()
endfunction()

# A layer's part that needs an optional library, and its stand-in:
#
#   rotozoom_optional_sources(TARGET WHEN condition... SOURCES file...
#     [LINK imported...] [COMPILE_AGAINST imported NAME STEM] OTHERWISE file...)
#
# adds SOURCES to TARGET (privately), linking LINK or compiling against
# COMPILE_AGAINST (rotozoom_compile_against, cmake/RotozoomLoaded.cmake),
# when `if(condition...)` holds, and the stand-in sources OTHERWISE (which say
# why the part is missing) when it does not.
function(rotozoom_optional_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WHEN;SOURCES;LINK;COMPILE_AGAINST;OTHERWISE")
  if(${arg_WHEN})
    target_sources(${target} PRIVATE ${arg_SOURCES})
    if(arg_LINK)
      target_link_libraries(${target} PRIVATE ${arg_LINK})
    endif()
    if(arg_COMPILE_AGAINST)
      rotozoom_compile_against(${target} ${arg_COMPILE_AGAINST})
    endif()
  else()
    target_sources(${target} PRIVATE ${arg_OTHERWISE})
  endif()
endfunction()
