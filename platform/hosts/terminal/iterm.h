// The picture as one of iTerm2's inline images: a PNG file, in base64,
// shown at exactly its own size.
#pragma once

#include <cstdint>
#include <string>

#include "machine/vga.h"

// Appends the image of the `width` x `height` `indices` in the DAC's colours,
// shown at the cursor one terminal pixel for each. False without zlib (no PNG).
bool termEncodeIterm(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], std::string& out);
