// Screen pictures as 8-bit indexed PNG files with the DAC's palette.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/vga.h"

// False in a build configured without libpng: then every function here fails,
// saying so, and nothing is written.
bool pngSupported();

// The largest `zoom` the writers take: 320 x 200 pixels become 5120 x 3200.
inline constexpr int kPngMaxZoom = 16;

// Writes the 320 x 200 picture `pixels` with `dac` as its palette (six bits
// widened to eight), each pixel `zoom` x `zoom` (1..kPngMaxZoom).
// `pixelAspect` (height over width of one pixel, e.g. 1.2) is recorded in a
// pHYs chunk when it is not 1. Returns false with a reason, and leaves no
// file of that name that was not written whole.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, const VgaDacEntry* dac,
                     double pixelAspect, std::string& error, int zoom = 1);

// The same into `file`, open for writing, which stays open (flushed);
// `path` names it in the reason.
bool writeIndexedPng(std::FILE* file, const std::string& path, const std::uint8_t* pixels,
                     const VgaDacEntry* dac, double pixelAspect, std::string& error, int zoom = 1);

// Reads back an 8-bit indexed 320 x 200 PNG (for tests and tools).
bool readIndexedPng(const std::string& path, std::uint8_t* pixels, VgaDacEntry* dac,
                    std::string& error);
