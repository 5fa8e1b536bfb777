// Asks the X server whether a window manager is there (the one client that
// redirects the requests to map and configure the root's children) and
// whether it says it makes windows full screen (_NET_WM_STATE_FULLSCREEN
// among the root's _NET_SUPPORTED).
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
  X(XFree) \
  X(XGetWindowAttributes) \
  X(XGetWindowProperty) \
  X(XInternAtom)
// clang-format on

struct X11Functions {
  ROTOZOOM_X11_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};

// SDL's X11 driver has loaded libX11 already: this opens the same copy.
ROTOZOOM_DEFINE_SHARED_LIBRARY(X11Functions, ROTOZOOM_X11_FUNCTIONS, ROTOZOOM_X11_SONAME, x11Load,
                               x11)

// Whether `root`'s _NET_SUPPORTED lists the state `name`.
bool supports(Display* display, Window root, const char* name) {
  const Atom supported = x11().XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom state = x11().XInternAtom(display, name, True);
  if (supported == None || state == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (x11().XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                               &count, &after, &data) != Success ||
      !data)
    return false;
  bool found = false;
  if (format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == state;
  }
  x11().XFree(data);
  return found;
}

}  // namespace

bool windowManagerMakesFullScreen(SDL_Window* window) {
  std::string error;
  if (!sdl2SyswmLoad(error)) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl2Syswm().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return true;
  if (!x11Load(error)) return true;
  Display* display = info.info.x11.display;
  const Window root = x11().XDefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!x11().XGetWindowAttributes(display, root, &attributes)) return true;
  return (attributes.all_event_masks & SubstructureRedirectMask) &&
         supports(display, root, "_NET_WM_STATE_FULLSCREEN");
}
