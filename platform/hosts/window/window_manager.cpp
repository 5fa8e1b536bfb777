// Asks the X server whether a window manager is there: the one client that
// redirects the requests to map and configure the root's children.
#include "window_manager.h"

#include <SDL_syswm.h>

#include <string>

#include "base/shared_library.h"

namespace {

// SDL's one function declared beside the X11 types (SDL_syswm.h), kept out of
// the window's table so that the X11 headers stay in this file: the library
// the window opened, opened again.
#define ROTOZOOM_SDL2_SYSWM_FUNCTIONS(X) X(SDL_GetWindowWMInfo)
struct Sdl2SyswmFunctions {
  ROTOZOOM_SDL2_SYSWM_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};
ROTOZOOM_DEFINE_SHARED_LIBRARY(Sdl2SyswmFunctions, ROTOZOOM_SDL2_SYSWM_FUNCTIONS,
                               ROTOZOOM_SDL2_SONAME, sdl2SyswmLoad, sdl2Syswm)

// clang-format off
#define ROTOZOOM_X11_FUNCTIONS(X) \
  X(XDefaultRootWindow) \
  X(XGetWindowAttributes)
// clang-format on

struct X11Functions {
  ROTOZOOM_X11_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};

// SDL's X11 driver has loaded libX11 already: this opens the same copy.
ROTOZOOM_DEFINE_SHARED_LIBRARY(X11Functions, ROTOZOOM_X11_FUNCTIONS, ROTOZOOM_X11_SONAME, x11Load,
                               x11)

}  // namespace

bool windowManaged(SDL_Window* window) {
  std::string error;
  if (!sdl2SyswmLoad(error)) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl2Syswm().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return true;
  if (!x11Load(error)) return true;
  Display* display = info.info.x11.display;
  XWindowAttributes root;
  if (!x11().XGetWindowAttributes(display, x11().XDefaultRootWindow(display), &root)) return true;
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}
