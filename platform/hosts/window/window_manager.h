// Whether a window manager makes the window full screen when asked: one
// places, sizes and makes full screen the windows it manages; on an X server
// without one, or under one that knows nothing of full screen, a window stays
// where and as large as its program made it.
#pragma once

struct SDL_Window;

// True where a window manager that makes windows full screen manages
// `window`'s display, and where that cannot be told (a display other than
// X11's, libX11 not to be had).
bool windowManagerMakesFullScreen(SDL_Window* window);
