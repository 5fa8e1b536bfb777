// A program that reaches for a host: must not compile.
#include "gfx/gfx.h"
#include "hosts/hosts.h"
