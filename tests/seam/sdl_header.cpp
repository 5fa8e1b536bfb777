// A program that reaches for the window library directly: must not compile.
#include <SDL.h>

#include "gfx/gfx.h"
