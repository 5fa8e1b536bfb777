// The picture in pixels: layout, scaling, and the protocol's bytes.
#include "hosts/terminal/graphics.h"

#include <algorithm>
#include <cstring>

#include "hosts/terminal/compress.h"
#include "hosts/terminal/iterm.h"
#include "hosts/terminal/sixel.h"
#include "hosts/terminal/tmux.h"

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

TermPixelArea termPixelArea(int cols, int rows, int pixelWidth, int pixelHeight,
                            const TermReplies& replies) {
  TermPixelArea area;
  area.cols = cols;
  area.rows = rows;
  if (cols <= 0 || rows <= 0) return area;
  if (pixelWidth > 0 && pixelHeight > 0) {
    // xterm counts its inner border in: whole cells are what is left.
    area.cellWidth = pixelWidth / cols;
    area.cellHeight = pixelHeight / rows;
  } else if (replies.cellWidth > 0 && replies.cellHeight > 0) {
    area.cellWidth = replies.cellWidth;
    area.cellHeight = replies.cellHeight;
  } else {
    area.cellWidth = replies.areaWidth / cols;
    area.cellHeight = replies.areaHeight / rows;
  }
  return area;
}

TermImageTerminal termImageTerminal(TermGraphics graphics, const TermReplies& replies,
                                    const TermPixelArea& area, bool throughTmux) {
  TermImageTerminal t;
  t.graphics = graphics;
  t.throughTmux = throughTmux && graphics != TermGraphics::Cells;
  // The smallest of the three on every frame measured (bench/bench_terminal.cpp).
  t.kittyFormat = termCompressionAvailable() ? TermKittyFormat::Png : TermKittyFormat::Rgb;
  if (graphics == TermGraphics::Sixel) {
    const bool window = replies.sixelWidth >= static_cast<long>(area.cols) * area.cellWidth &&
                        replies.sixelHeight >= static_cast<long>(area.rows) * area.cellHeight;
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
  if (!fresh && state.sentTaken && state.sentChanges == vga.screenChanges) return true;
  if (fresh) out += kClearBlack;
  // What goes to the terminal outside tmux is built apart and wrapped.
  thread_local std::string outside;
  std::string& picture = t.throughTmux ? outside : out;
  if (t.throughTmux) outside.clear();
  if (fresh && t.graphics == TermGraphics::Sixel && registersSettable(t.privateRegisters))
    picture += kShareRegisters;
  termScaleImage(vga.memory, layout, state.scaled);
  moveTo(picture, layout.col, layout.row);
  const std::uint8_t* pixels = state.scaled.data();
  bool encoded = true;
  switch (t.graphics) {
    case TermGraphics::Kitty:
      encoded = termEncodeKitty(pixels, layout.width, layout.height, vga.dac, t.kittyFormat,
                                kTermKittyImage, picture);
      break;
    case TermGraphics::Iterm:
      encoded = termEncodeIterm(pixels, layout.width, layout.height, vga.dac, picture);
      break;
    case TermGraphics::Sixel: {
      // Where the terminal keeps its registers, only the entries that changed
      // since the last picture; else those this picture uses.
      const bool everything = fresh || !state.sentTaken;
      bool define[256];
      for (int i = 0; i < 256; ++i)
        define[i] = registersShared(t) && (everything || std::memcmp(&vga.dac[i], &state.sentDac[i],
                                                                     sizeof vga.dac[i]) != 0);
      if (!registersShared(t)) {
        for (std::size_t i = 0; i < kVgaScreenBytes; ++i) define[vga.memory[i]] = true;
      }
      termEncodeSixel(pixels, layout.width, layout.height, vga.dac, define, picture);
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
  if (t.throughTmux) termTmuxWrap(outside, out);
  state.sentTaken = true;
  state.sentChanges = vga.screenChanges;
  std::memcpy(state.sentDac, vga.dac, sizeof state.sentDac);
  state.shown = layout;
  state.stale = false;
  return true;
}

void termForgetImage(TermImageState& state) {
  state.stale = true;
}

void termImageOff(TermImageState& state, std::string& out) {
  if (state.shown.scale == 0) return;
  if (state.terminal.graphics == TermGraphics::Kitty) {
    const std::string remove = termKittyDelete(kTermKittyImage);
    state.terminal.throughTmux ? termTmuxWrap(remove, out) : void(out += remove);
  }
  out += "\x1b[2J";  // sixels and inline images are erased with the text under them
  state.shown = {};
  state.stale = true;
}

std::string termImageLeave(const TermImageTerminal& t) {
  // For the terminal itself (through tmux, wrapped): the picture deleted,
  // the registers private again if they were; then the alternate screen's
  // text erased, and sixels and inline images with it.
  std::string outside;
  if (t.graphics == TermGraphics::Kitty) outside = termKittyDelete(kTermKittyImage);
  if (t.graphics == TermGraphics::Sixel && t.privateRegisters == 1) outside = kPrivateRegisters;
  std::string out = t.throughTmux && !outside.empty() ? termTmuxWrapped(outside) : outside;
  if (t.graphics == TermGraphics::Sixel || t.graphics == TermGraphics::Iterm) out += "\x1b[2J";
  return out;
}

std::string termImageAbort(const TermImageTerminal& t) {
  std::string inside;
  switch (t.graphics) {
    case TermGraphics::Kitty:
      inside = kTermKittyAbort;
      break;
    case TermGraphics::Sixel:
    case TermGraphics::Iterm:
      inside = "\x1b\\";  // the string terminator ends a sixel and an inline image alike
      break;
    case TermGraphics::Cells:
      return "";  // an escape sequence cut short ends at the next escape by itself
  }
  // Through tmux: its passthrough ended first, then the picture in the terminal outside.
  return t.throughTmux ? "\x1b\\" + termTmuxWrapped(inside) : inside;
}
