// Moving whole frames between the off-screen buffer and the framebuffer.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr int kFrameBytes = 64000;

// The frame goes to the framebuffer in one block copy: the C library moves it
// with the widest stores the CPU has, which a loop of 32-bit words does not
// reach in every build. The bytes that arrive are the same.
inline void frameCopy(std::uint8_t* dst, const std::uint8_t* src) {
  std::memcpy(dst, src, kFrameBytes);
}

// Back to palette index 0 in one block fill, for the same reason.
inline void frameClear(std::uint8_t* buffer) {
  std::memset(buffer, 0, kFrameBytes);
}
