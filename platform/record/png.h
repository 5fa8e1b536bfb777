// Screen pictures as 8-bit indexed PNG files with the DAC's palette.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/machine/vga.h"

// False in a build configured without libpng: then every function here fails,
// saying so, and nothing is written.
bool pngSupported();

// Writes the 320 x 200 picture `pixels` with `dac` as its palette (six bits
// widened to eight). `pixelAspect` (height over width of one pixel, e.g. 1.2)
// is recorded in a pHYs chunk when it is not 1. Returns false with a reason.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, const VgaDacEntry* dac,
                     double pixelAspect, std::string& error);

// The same into `file`, open for writing, which stays open (flushed);
// `path` names it in the reason.
bool writeIndexedPng(std::FILE* file, const std::string& path, const std::uint8_t* pixels,
                     const VgaDacEntry* dac, double pixelAspect, std::string& error);

// Reads back an 8-bit indexed 320 x 200 PNG (for tests and tools).
bool readIndexedPng(const std::string& path, std::uint8_t* pixels, VgaDacEntry* dac,
                    std::string& error);
