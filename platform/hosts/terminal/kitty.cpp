// Kitty's graphics commands for the terminal host's picture.
#include "hosts/terminal/kitty.h"

#include <algorithm>
#include <vector>

#include "base/colour.h"
#include "hosts/terminal/base64.h"
#include "hosts/terminal/compress.h"

// Packs a frame of palette indices into bytes in the chosen format, codes them as base64 and
// appends them in chunks, the first behind the command's keys. `out` is touched only after packing
// succeeds, so a false return leaves it unchanged. The thread_local scratch buffers keep their
// capacity between calls.
bool termEncodeKitty(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], TermKittyFormat format, std::uint32_t id,
                     std::string& out) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  thread_local std::string payload;
  payload.clear();
  if (format == TermKittyFormat::Png) {
    if (!termEncodePng(indices, width, height, dac, payload)) return false;
  } else {
    const std::array<ShownRgb, 256> colours = dacShownRgb(dac);
    thread_local std::vector<std::uint8_t> rgb;
    rgb.resize(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const ShownRgb& c = colours[indices[i]];
      rgb[3 * i] = c.red;
      rgb[3 * i + 1] = c.green;
      rgb[3 * i + 2] = c.blue;
    }
    if (format == TermKittyFormat::RgbDeflated) {
      if (!termDeflate(rgb.data(), rgb.size(), payload)) return false;
    } else {
      payload.assign(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    }
  }
  thread_local std::string text;
  text.clear();
  termAppendBase64(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), text);

  // a=T: transmit and show; p=1: the one placement, replaced with the image;
  // q=2: no answers; C=1: the cursor stays.
  out += "\x1b_Ga=T,f=";
  out += format == TermKittyFormat::Png ? "100" : "24";
  out += ",s=" + std::to_string(width) + ",v=" + std::to_string(height);
  out += ",i=" + std::to_string(id) + ",p=1,q=2,C=1";
  if (format == TermKittyFormat::RgbDeflated) out += ",o=z";
  std::size_t at = 0;
  do {
    // 10000 characters go out as 4096, 4096 and 1808; 4096 is a multiple of 4, as the protocol
    // requires of chunks before the last.
    const std::size_t n = std::min(kTermKittyChunk, text.size() - at);
    if (at > 0) out += "\x1b_G";
    // The first chunk's m follows the header's keys and so needs a comma; a lone chunk leaves m
    // out, which means 0.
    out += at + n < text.size() ? (at > 0 ? "m=1;" : ",m=1;") : (at > 0 ? "m=0;" : ";");
    out.append(text, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < text.size());
  return true;
}

std::string termKittyDelete(std::uint32_t id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}
