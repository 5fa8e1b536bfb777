// Whether a window manager looks after the window: one places, sizes and
// makes full screen the windows it manages; on an X server without one a
// window stays where and as large as its program made it.
#pragma once

struct SDL_Window;

// True where a window manager manages `window`'s display, and where that
// cannot be told (a display other than X11's, libX11 not to be had).
bool windowManaged(SDL_Window* window);
