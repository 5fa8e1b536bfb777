// The picture in pixels: layout, scaling, and the protocol's bytes.
#include "platform/hosts/terminal/graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/hosts/terminal/compress.h"
#include "platform/hosts/terminal/iterm.h"
#include "platform/hosts/terminal/sixel.h"

namespace {

// DECRQM's states of mode 1070 that the host may change, and what resets it.
bool registersSettable(int state) {
  return state == 1 || state == 2;
}
constexpr char kShareRegisters[] = "\x1b[?1070l";
constexpr char kPrivateRegisters[] = "\x1b[?1070h";

bool registersShared(const TermImageTerminal& t) {
  return registersSettable(t.privateRegisters) || t.privateRegisters == 4;
}

// Black around the picture, as the window's bands are; the colours back to
// plain for everything after.
constexpr char kClearBlack[] = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";

void moveTo(std::string& out, int col, int row) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

TermImageTerminal termImageTerminal(TermGraphics graphics, const TermReplies& replies,
                                    const TermPixelArea& area) {
  TermImageTerminal t;
  t.graphics = graphics;
  // The smallest of the three on every frame measured (bench/bench_terminal.cpp).
  t.kittyFormat = termCompressionAvailable() ? TermKittyFormat::Png : TermKittyFormat::Rgb;
  if (graphics == TermGraphics::Sixel) {
    const bool window = replies.sixelWidth >= area.cols * area.cellWidth &&
                        replies.sixelHeight >= area.rows * area.cellHeight;
    if (!window) {
      t.maxWidth = replies.sixelWidth;
      t.maxHeight = replies.sixelHeight;
    }
    t.privateRegisters = replies.privateRegisters;
  }
  return t;
}

bool termPresentImage(TermImageState& state, const VgaAdapter& vga, Monitor monitor,
                      TermPixelArea area, std::string& out) {
  const TermImageTerminal& t = state.terminal;
  // Sixel and iTerm2 move the cursor below the picture: a row kept free
  // below it, so that the screen never scrolls.
  area.keepRows = t.graphics == TermGraphics::Kitty ? 0 : 1;
  area.maxWidth = t.maxWidth;
  area.maxHeight = t.maxHeight;
  const TermImageLayout layout = termLayoutImage(monitor, vga.miscOutput, area);
  if (layout.scale == 0) return false;

  const bool fresh = state.stale || !(layout == state.shown);
  if (!fresh && vgaSnapshotMatches(state.sent, vga)) return true;
  if (fresh) {
    out += kClearBlack;
    if (t.graphics == TermGraphics::Sixel && registersSettable(t.privateRegisters))
      out += kShareRegisters;
  }
  termScaleImage(vga.memory, layout, state.scaled);
  moveTo(out, layout.col, layout.row);
  const std::uint8_t* pixels = state.scaled.data();
  bool encoded = true;
  switch (t.graphics) {
    case TermGraphics::Kitty:
      encoded = termEncodeKitty(pixels, layout.width, layout.height, vga.dac, t.kittyFormat,
                                kTermKittyImage, out);
      break;
    case TermGraphics::Iterm:
      encoded = termEncodeIterm(pixels, layout.width, layout.height, vga.dac, out);
      break;
    case TermGraphics::Sixel: {
      // Where the terminal keeps its registers, only the entries that changed
      // since the last picture; else those this picture uses.
      const bool everything = fresh || !state.sent.taken;
      bool define[256];
      for (int i = 0; i < 256; ++i)
        define[i] = registersShared(t) && (everything || std::memcmp(&vga.dac[i], &state.sent.dac[i],
                                                                     sizeof vga.dac[i]) != 0);
      if (!registersShared(t)) {
        for (std::size_t i = 0; i < kVgaScreenBytes; ++i) define[vga.memory[i]] = true;
      }
      termEncodeSixel(pixels, layout.width, layout.height, vga.dac, define, out);
      break;
    }
    case TermGraphics::Cells:
      encoded = false;
      break;
  }
  if (!encoded) {
    termForgetImage(state);
    return false;
  }
  vgaTakeSnapshot(state.sent, vga);
  state.shown = layout;
  state.stale = false;
  return true;
}

void termForgetImage(TermImageState& state) {
  state.stale = true;
}

void termImageOff(TermImageState& state, std::string& out) {
  if (state.shown.scale == 0) return;
  if (state.terminal.graphics == TermGraphics::Kitty) out += termKittyDelete(kTermKittyImage);
  out += "\x1b[2J";  // sixels and inline images are erased with the text under them
  state.shown = {};
  state.stale = true;
}

std::string termImageLeave(const TermImageTerminal& t) {
  switch (t.graphics) {
    case TermGraphics::Kitty:
      return termKittyDelete(kTermKittyImage);
    case TermGraphics::Sixel:
      // The pictures erased with the alternate screen's text, and the
      // registers private again if they were.
      return std::string("\x1b[2J") + (t.privateRegisters == 1 ? kPrivateRegisters : "");
    case TermGraphics::Iterm:
      return "\x1b[2J";
    case TermGraphics::Cells:
      break;
  }
  return {};
}

const char* termImageAbort(const TermImageTerminal& t) {
  switch (t.graphics) {
    case TermGraphics::Kitty:
      return kTermKittyAbort;
    case TermGraphics::Sixel:
    case TermGraphics::Iterm:
      return "\x1b\\";  // the string terminator ends a sixel and an inline image alike
    case TermGraphics::Cells:
      break;
  }
  return "";  // an escape sequence cut short ends at the next escape by itself
}
