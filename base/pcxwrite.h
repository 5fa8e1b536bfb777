// A small PCX encoder: 320 x 200 screen images with their palette as standard
// 256-colour files, and the pieces to build deliberately odd files from.
#pragma once

#include <cstdint>
#include <vector>

// The 128-byte header as stored, 16-bit fields little-endian: manufacturer
// 10, version 5, encoding 1, 8 bits, 1 plane, 320 bytes a line, the window
// 0,0 - 319,199, a colour palette. The header's one struct is the routine
// set's pcxHeaderS (gfx/gfx.h), which this layer cannot see: the encoder
// writes the fields at their offsets instead, and the tests that change a
// field do so through pcxHeaderS.
std::vector<std::uint8_t> pcxStandardHeader();

// Run-length codes the 64000 pixels of `image`, each row on its own as readers
// of the format expect: runs of up to 63, single pixels of 0xC0 and above as a
// run of one.
std::vector<std::uint8_t> pcxEncodePixels(const std::uint8_t* image);

// A whole file: header, coded pixels, the marker byte 12 and the 768-byte
// trailer, each DAC intensity (0..63) of `palette` times four.
std::vector<std::uint8_t> pcxEncode(const std::uint8_t* image, const std::uint8_t* palette);

// Writes `bytes` to the file `path` (through any links, to the file they
// name): into a new file beside it, which takes its place once complete, so
// that a failure leaves the old file as it was; a device or a FIFO is
// written as it is. False, with errno, when that fails.
bool pcxWriteFile(const char* path, const std::vector<std::uint8_t>& bytes);
