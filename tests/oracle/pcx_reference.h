// The run-length decoder written the plain way, one byte at a time through a
// 5120-byte buffer and a two-state machine: the oracle the loader must match.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Decodes `size` bytes of coded data (the file from offset 128 on) into the
// 64000 pixels at `image`, taking the buffer's blocks from memory as the
// loader takes them from the file. Returns the pixels written.
inline std::size_t referenceDecodePCX(const std::uint8_t* data, std::size_t size,
                                      std::uint8_t* image) {
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[5120]);
  std::size_t filePos = 0;
  std::int16_t bufPtr = 0, bRead = 0, mode = 0;
  std::uint8_t byteCount = 0, outByte = 0;
  std::uint8_t* scr = image;
  std::int32_t i = 0;

  auto takeByte = [&](std::uint8_t& byte) {
    if (bufPtr >= bRead) {
      bufPtr = 0;
      bRead = static_cast<std::int16_t>(std::min<std::size_t>(5120, size - filePos));
      std::memcpy(buffer.get(), data + filePos, static_cast<std::size_t>(bRead));
      filePos += static_cast<std::size_t>(bRead);
      if (bRead == 0) return false;
    }
    byte = buffer[bufPtr++];
    return true;
  };

  while (i < 64000) {
    if (mode == 0) {
      if (!takeByte(outByte)) break;
      if (outByte > 0xBF) {
        byteCount = outByte & 0x3F;
        if (!takeByte(outByte)) break;
        if (byteCount == 0) continue;
        --byteCount;
        if (byteCount > 0) mode = 1;
      }
    } else {
      --byteCount;
      if (byteCount == 0) mode = 0;
    }
    *scr++ = outByte;
    ++i;
  }
  return static_cast<std::size_t>(i);
}
