// What a terminal in raw mode sends for each key, turned into the DOS
// keyboard's codes (machine/keyboard.h): characters as they are, keys without
// one from their escape sequences (CSI "ESC [" and SS3 "ESC O" forms) as a
// scan code, and Ctrl-C as the interrupt (the run ends as SIGINT ends it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct TermKey {
  enum class Kind : std::uint8_t { Char, Scan, Quit };
  Kind kind;
  std::uint8_t code;  // the character, or the scan code; 0 for Quit
  bool operator==(const TermKey&) const = default;
};

// How long the bytes of one escape sequence may lag behind its Escape. A lone
// Escape that waited this long is the Escape key; a person cannot type the
// next key that fast, and a terminal sends a whole sequence at once.
inline constexpr int kTermEscapeTimeoutMs = 50;

// Decodes the keys at the front of `input` into `keys` and returns how many
// bytes it used. A sequence or UTF-8 character cut short at the end is left
// unused for the next call, which brings the rest of it; with `timedOut` no
// more bytes are coming, so a lone Escape is the Escape key and the remains of
// a cut sequence are keys of their own.
std::size_t termDecodeKeys(std::string_view input, bool timedOut, std::vector<TermKey>& keys);
