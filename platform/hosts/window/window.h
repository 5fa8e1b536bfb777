// What the window host's own tests look at. The program never needs these:
// it reaches the window only through the Host interface (machine/host.h).
#pragma once

#include "machine/host.h"

struct SDL_Window;

// The window while mode 0x13 is shown; null before, after, and for other hosts.
SDL_Window* windowHostWindow(Host& host);

// How many frames the window host has presented so far.
long windowHostPresents(Host& host);

// Makes the window hosts made from now on take `hz` as their display's
// refresh rate, whatever the driver reports; 0 goes back to the driver's.
void windowHostAssumeRefreshRate(int hz);
