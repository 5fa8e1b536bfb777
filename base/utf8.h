// Typed text as it reaches the hosts, UTF-8 from the terminal or the window
// library, one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

struct Utf8Char {
  std::size_t bytes;  // taken from the front; 0 when the character is cut short
  char32_t c;         // the character, or kUtf8Broken for bytes to drop
};
inline constexpr char32_t kUtf8Broken = 0xFFFFFFFF;

// The character at the front of `s` (not empty). A byte that cannot start one
// is dropped on its own; a start whose next byte does not continue it is
// dropped up to that byte; overlong and out-of-range leads are refused.
Utf8Char utf8Next(std::string_view s);
