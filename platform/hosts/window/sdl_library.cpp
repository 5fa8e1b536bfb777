// SDL2 opened on the window's first use, by the SONAME CMake read off the
// library it found.
#include "sdl_library.h"

ROTOZOOM_DEFINE_SHARED_LIBRARY(Sdl2Functions, ROTOZOOM_SDL2_FUNCTIONS, ROTOZOOM_SDL2_SONAME,
                               sdl2Load, sdl2)
