// Moving whole frames between the off-screen buffer and the framebuffer.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr int kFrameBytes = 64000;
inline constexpr int kFrameWords = kFrameBytes / 4;

// The frame goes to the framebuffer as 16000 32-bit transfers in ascending order.
inline void frameCopy(std::uint8_t* dst, const std::uint8_t* src) {
  for (int i = 0; i < kFrameWords; ++i) {
    std::uint32_t word;
    std::memcpy(&word, src + 4 * i, 4);
    std::memcpy(dst + 4 * i, &word, 4);
  }
}

// 16000 stores of a 32-bit zero.
inline void frameClear(std::uint8_t* buffer) {
  constexpr std::uint32_t kZero = 0;
  for (int i = 0; i < kFrameWords; ++i) std::memcpy(buffer + 4 * i, &kZero, 4);
}
