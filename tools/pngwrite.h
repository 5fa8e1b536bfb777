// Screen images as PNG files, so that a person can look at a picture or a frame.
#pragma once

#include <cstdint>

// Writes the 320 x 200 `image` in the colours of the 768-byte DAC `palette`
// (six-bit intensities) as an 8-bit indexed PNG, each pixel `zoom` x `zoom`.
bool pngWriteScreen(const char* path, const std::uint8_t* image, const std::uint8_t* palette,
                    int zoom = 1);
