// The shipped picture for the programs that show it: test.pcx from the
// current folder, as the demonstration loads it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/gfx.h"

// gfxLoadPCX("test.pcx", image, palette); when it fails, the text mode back
// and one line on standard error that names `program` and the reason, and
// null.
inline std::uint8_t* loadPictureOrSay(const char* program, std::uint8_t* image, std::uint8_t* pal) {
  std::uint8_t* picture = gfxLoadPCX("test.pcx", image, pal);
  if (!picture) {
    const char* reason = gfxGetPCXError();
    gfxSetMode(3);
    std::fprintf(stderr, "%s: cannot load \"test.pcx\": %s\n", program, reason ? reason : "");
  }
  return picture;
}
