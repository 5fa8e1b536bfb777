// iTerm2's inline image sequence around an indexed PNG.
#include "hosts/terminal/iterm.h"

#include "hosts/terminal/base64.h"
#include "hosts/terminal/compress.h"

bool termEncodeIterm(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], std::string& out) {
  thread_local std::string png;
  png.clear();
  if (!termEncodePng(indices, width, height, dac, png)) return false;
  // Its size in pixels, not cells, and no aspect kept: exactly these pixels;
  // the cursor stays where it is where the terminal knows how.
  out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
         ";width=" + std::to_string(width) + "px;height=" + std::to_string(height) +
         "px;preserveAspectRatio=0;doNotMoveCursor=1:";
  termAppendBase64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), out);
  out += '\x07';
  return true;
}
