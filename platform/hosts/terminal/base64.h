// Base64 (RFC 4648, with padding), as kitty's and iTerm2's pictures travel:
// binary data in the printable characters that every terminal passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends `size` bytes from `data` to `out` as base64.
void termAppendBase64(const std::uint8_t* data, std::size_t size, std::string& out);

// The length of `size` bytes in base64.
constexpr std::size_t termBase64Size(std::size_t size) {
  return (size + 2) / 3 * 4;
}
