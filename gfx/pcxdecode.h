// The run-length decoder behind gfxLoadPCX, for callers that hold coded data
// in memory (tests, benchmarks) and for the loader, which feeds it block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One picture being decoded: the pixels still to write run from `out` to `end`.
struct PcxDecoder {
  std::uint8_t* out;
  std::uint8_t* end;
  int pendingCount = -1;  // a count byte that ended the last block; its run value starts the next
};

// Takes the bytes of one block of coded data, all of them or until the picture is full.
void pcxDecodeBlock(PcxDecoder& decoder, const std::uint8_t* data, std::size_t size);

// Decodes a whole stream of coded data into the 64000 pixels at `image`, as
// the loader does with the bytes behind the header. Returns the pixels written;
// the ones after them are left as they were.
std::size_t pcxDecode(const std::uint8_t* data, std::size_t size, std::uint8_t* image);

// gfxLoadPCX from the opening of the file on: reads the header from the
// current position, which must be the start of the file, and leaves `file`
// open. Tests hand it streams that fail on purpose.
std::uint8_t* pcxLoadFile(std::FILE* file, std::uint8_t* image, std::uint8_t* palette);
