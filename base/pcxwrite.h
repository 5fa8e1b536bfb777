// A small PCX encoder: 320 x 200 screen images with their palette as standard
// 256-colour files, and the pieces to build deliberately odd files from.
#pragma once

#include <cstdint>
#include <vector>

// The 128-byte header as stored: no gaps, 16-bit fields little-endian (the
// routine set's loader reads the same layout as its pcxHeaderS).
struct PcxHeader {
  std::int8_t manufacturer;             // 10
  std::int8_t version;                  // 5: a 256-colour palette trails the file
  std::int8_t encoding;                 // 1: run-length coded
  std::int8_t bitsPerPixel;             // per plane
  std::int16_t xMin, yMin, xMax, yMax;  // inclusive window, 0,0 - 319,199
  std::int16_t hRes, vRes;              // dots per inch
  std::uint8_t pal16[48];               // 16 x (red, green, blue)
  std::int8_t reserved;
  std::int8_t colorPlanes;
  std::int16_t bytesPerLine;
  std::int16_t paletteType;  // 1 colour, 2 grey scale
  std::uint8_t filler[58];
};
static_assert(sizeof(PcxHeader) == 128);

// Manufacturer 10, version 5, encoding 1, 8 bits, 1 plane, 320 bytes a line,
// the window 0,0 - 319,199, a colour palette.
PcxHeader pcxStandardHeader();

// The header's 128 bytes as stored.
std::vector<std::uint8_t> pcxHeaderBytes(const PcxHeader& header);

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
