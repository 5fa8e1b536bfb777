# A library a layer opens when a run first needs it (base/shared_library.h)
# rather than links: the layer compiles against its headers alone, and learns
# the name the dynamic loader knows it by.
#
#   rotozoom_compile_against(TARGET IMPORTED NAME STEM)
#
# gives TARGET (privately) the include directories and compile definitions of
# the imported target IMPORTED, without linking it, and the definition
# ROTOZOOM_<NAME>_SONAME, the SONAME of the file lib<STEM>.so... that
# IMPORTED links ("libSDL2-2.0.so.0"). Nothing of IMPORTED is passed on to
# the users of TARGET or of the installed package.
function(rotozoom_compile_against target imported name stem)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_DEFINITIONS>)
  _rotozoom_library_file(file ${imported} ${stem})
  set(soname "")
  if(file AND CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND dump MATCHES "SONAME +([^ \n]+)")
      set(soname ${CMAKE_MATCH_1})
    endif()
  endif()
  if(NOT soname)
    # The development link's name: found only where the headers' package is installed.
    set(soname lib${stem}${CMAKE_SHARED_LIBRARY_SUFFIX})
    message(STATUS "rotozoom: no SONAME read for ${imported}; opening ${soname}")
  endif()
  target_compile_definitions(${target} PRIVATE ROTOZOOM_${name}_SONAME="${soname}")
  # For the test of what a run loads.
  set_property(GLOBAL PROPERTY ROTOZOOM_${name}_SONAME ${soname})
endfunction()

# The shared library file lib<stem>... that `imported` stands for: its own
# location, or one on its link list (pkg-config's targets list full paths;
# SDL2's may name a target of its own).
function(_rotozoom_library_file out imported stem)
  set(candidates "")
  foreach(property IN ITEMS IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_NOCONFIG)
    get_target_property(location ${imported} ${property})
    if(location)
      list(APPEND candidates ${location})
    endif()
  endforeach()
  get_target_property(links ${imported} INTERFACE_LINK_LIBRARIES)
  if(links)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        _rotozoom_library_file(inner ${link} ${stem})
        list(APPEND candidates ${inner})
      else()
        list(APPEND candidates ${link})
      endif()
    endforeach()
  endif()
  foreach(candidate IN LISTS candidates)
    get_filename_component(file_name "${candidate}" NAME)
    if(IS_ABSOLUTE "${candidate}" AND EXISTS "${candidate}" AND file_name MATCHES "^lib${stem}[.-]")
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
