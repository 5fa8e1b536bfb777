// Built without libX11's headers: no display is asked, and every one is
// taken as managed (SDL's full screen is asked for as usual).
#include "window_manager.h"

bool windowManagerMakesFullScreen(SDL_Window*) {
  return true;
}
