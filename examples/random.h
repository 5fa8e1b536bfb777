// Random numbers the same on every machine and every run: a 32-bit xorshift
// generator (shifts and exclusive ors only) started from a fixed seed. The
// library's rand() differs from one C library to the next, so its numbers
// would make the same program draw other frames elsewhere.
#pragma once

#include <cstdint>

class Random {
 public:
  // The next of the 2^32 - 1 numbers of the cycle, never 0.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A number from 0 to n - 1, for n from 1 to 65536: the top 16 bits scaled,
  // which are the generator's best ones.
  int below(int n) {
    return static_cast<int>(((next() >> 16) * static_cast<std::uint32_t>(n)) >> 16);
  }

 private:
  std::uint32_t state_ = 2463534242u;  // any seed but 0; this one fixes every frame
};
