// The PCX header as the routine set's pcxHeaderS, for tests that build a file
// with one field changed: the standard header's bytes read into the struct,
// and back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/pcxwrite.h"
#include "gfx/gfx.h"

inline pcxHeaderS pcxStandardFields() {
  pcxHeaderS header;
  const std::vector<std::uint8_t> bytes = pcxStandardHeader();
  static_assert(sizeof header == 128);
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

inline std::vector<std::uint8_t> pcxHeaderBytes(const pcxHeaderS& header) {
  std::vector<std::uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}
