// libwebp, opened when a run first records a WebP: the encoder's functions
// the writer calls, in one table. The header's inline initialisers call the
// library's versioned ones, which are what the table holds.
#pragma once

#include <webp/encode.h>

#include <string>

#include "base/shared_library.h"

// clang-format off
#define ROTOZOOM_WEBP_FUNCTIONS(X) \
  X(WebPConfigInitInternal) \
  X(WebPConfigLosslessPreset) \
  X(WebPPictureInitInternal) \
  X(WebPPictureAlloc) \
  X(WebPPictureFree) \
  X(WebPMemoryWriterInit) \
  X(WebPMemoryWrite) \
  X(WebPMemoryWriterClear) \
  X(WebPEncode)
// clang-format on

struct WebpFunctions {
  ROTOZOOM_WEBP_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};

// Opens libwebp once a process: false with a one-line reason that names it.
bool webpLoad(std::string& error);

// The table, once webpLoad has succeeded.
const WebpFunctions& webp();
