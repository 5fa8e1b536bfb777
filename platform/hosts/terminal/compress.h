// The terminal's pictures compressed with zlib: a deflated buffer (kitty's
// o=z) and an 8-bit indexed PNG (kitty's f=100, iTerm2's inline images).
// Built with zlib where it was found; without it both fail and the host keeps
// to what needs neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/vga.h"

// Whether this build has zlib.
bool termCompressionAvailable();

// How hard zlib works: the terminal's frames are many and each shown once.
inline constexpr int kTermDeflateLevel = 1;

// Appends `size` bytes from `data` to `out` as one zlib stream. False without zlib.
bool termDeflate(const std::uint8_t* data, std::size_t size, std::string& out,
                 int level = kTermDeflateLevel);

// Appends an 8-bit indexed PNG of the `width` x `height` `indices` (row by
// row) to `out`, its palette the DAC's colours widened to eight bits as the
// screen shows them. False without zlib.
bool termEncodePng(const std::uint8_t* indices, int width, int height,
                   const VgaDacEntry (&dac)[256], std::string& out, int level = kTermDeflateLevel);
