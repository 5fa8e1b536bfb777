// The terminal host's picture as the terminal's own pixels, in the protocol
// the terminal speaks: the screen scaled by a whole number, centred, sent
// again only when it changed. The host hands what this builds to its writer,
// and draws cells instead where the picture does not fit.
#pragma once

#include <string>
#include <vector>

#include "hosts/terminal/detect.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/scale.h"
#include "machine/monitor.h"
#include "machine/vga.h"

// What the terminal is known to take, from its answers.
struct TermImageTerminal {
  TermGraphics graphics = TermGraphics::Cells;
  TermKittyFormat kittyFormat = TermKittyFormat::Rgb;
  int maxWidth = 0, maxHeight = 0;  // the largest sixel picture; 0: any
  // Sixel: 1070's state as the terminal reported it (0 not recognised, 1
  // set, 2 reset, 3 and 4 permanently so). Where it can be reset, every
  // picture shares the registers, and only entries that change are sent.
  int privateRegisters = 0;
  // Inside tmux, for the terminal outside it: the pictures through tmux's
  // passthrough (tmux.h), the screen's clearing to tmux itself.
  bool throughTmux = false;
};

// The terminal's cells and their size in pixels: from the kernel's
// `pixelWidth` x `pixelHeight` where the terminal told it (TIOCGWINSZ), else
// from the terminal's answers; a cell of 0 x 0 where neither knows.
TermPixelArea termPixelArea(int cols, int rows, int pixelWidth, int pixelHeight,
                            const TermReplies& replies);

// From the terminal's answers and what the build can encode. `area` is the
// terminal's cells in pixels when it answered: a largest sixel picture as
// large as that is the window itself (xterm's follows the window as it is
// resized), no limit of its own.
TermImageTerminal termImageTerminal(TermGraphics graphics, const TermReplies& replies,
                                    const TermPixelArea& area = {}, bool throughTmux = false);

struct TermImageState {
  TermImageTerminal terminal;
  TermImageLayout shown;          // of the picture on the terminal; scale 0: none
  bool stale = true;              // the terminal may show something else: cleared and drawn anew
  bool sentTaken = false;         // a picture was sent
  std::uint64_t sentChanges = 0;  // the screen it showed (VgaAdapter::screenChanges)
  VgaDacEntry sentDac[256]{};     // and its DAC, for the registers that changed
  std::vector<std::uint8_t> scaled;
};

// Appends to `out` what makes the terminal show the adapter's screen: nothing
// where it shows it already. False when the picture does not fit in `area`
// (nothing appended): the host shows cells.
bool termPresentImage(TermImageState& state, const VgaAdapter& vga, Monitor monitor,
                      TermPixelArea area, std::string& out);

// The terminal may show something else now (given back, resized, a mode
// set): the next present clears it and starts anew.
void termForgetImage(TermImageState& state);

// Appends what takes the picture off the terminal, if one is on it, before
// cells are drawn instead.
void termImageOff(TermImageState& state, std::string& out);

// What to write before the terminal is given back: deletes the pictures and
// puts back what the host changed.
std::string termImageLeave(const TermImageTerminal& terminal);

// What ends a picture cut short (the writer stopped mid-frame), so that the
// terminal takes what follows for commands again, not for more of it.
std::string termImageAbort(const TermImageTerminal& terminal);
