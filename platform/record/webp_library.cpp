// libwebp opened on the first WebP, by the SONAME CMake read off the library
// it found.
#include "webp_library.h"

ROTOZOOM_DEFINE_SHARED_LIBRARY(WebpFunctions, ROTOZOOM_WEBP_FUNCTIONS, ROTOZOOM_WEBP_SONAME,
                               webpLoad, webp)
