// Which pictures a terminal can show, asked of the terminal itself once at
// start, bounded in time.
//
// The questions go out in one write, the primary device attributes last:
// every terminal answers those, and in order, so their answer means every
// answer before it is in. Sixel's own questions follow in a second round,
// only where the first says sixel may be there. Kitty's graphics query answered OK means its
// graphics; a 4 among the device attributes means sixel; iTerm2's inline
// images answer their own cell-size query. The environment (TERM,
// TERM_PROGRAM, TMUX) only says which questions are safe to ask and how long
// an answer may take; it is never the proof. A terminal that answers nothing
// gets cells.
//
// The parser is pure, for the tests; termAskTerminal does the reading and
// writing on descriptors it is given (a pty in the tests).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// How the terminal host shows the picture.
enum class TermGraphics {
  Cells,  // half-block characters in colour, for any terminal
  Kitty,  // kitty's graphics protocol
  Sixel,  // DEC sixel graphics
  Iterm,  // iTerm2's inline images (a PNG)
};

// The name --terminal takes for each ("cells", "kitty", "sixel", "iterm").
const char* termGraphicsName(TermGraphics graphics);

// What the environment says of the terminal: hints, never proof.
struct TermHints {
  bool multiplexer = false;     // tmux or screen: the kitty query would land in a pane title
  bool linuxConsole = false;    // prints what it does not know: only the device attributes
  bool itermLike = false;       // iTerm2 or WezTerm: ask iTerm2's cell-size question too
  bool graphicsLikely = false;  // a terminal known for pictures: worth a longer wait
};

// The hints from an environment lookup (std::getenv in the host).
TermHints termHintsFrom(const std::function<const char*(const char*)>& getenv);

// The questions, in one string, the device attributes last. `throughTmux`:
// all of them for the terminal outside tmux, through its passthrough; tmux
// hands their answers back (measured with tmux 3.3a), and with passthrough
// off nothing answers.
std::string termQueries(const TermHints& hints, bool throughTmux = false);

// Then, where the answers say sixel may be there (and not elsewhere: kitty
// logs XTSMGRAPHICS as a parse error), its colour registers and its largest
// picture, the device attributes last.
std::string termSixelQueries(bool throughTmux = false);

// The questions for cells alone (--terminal cells): whether 24-bit colour
// holds and how large a cell is, the device attributes last.
std::string termCellQueries(const TermHints& hints);

// How long to wait for the answers: short for a terminal that answers
// nothing, longer where the hints promise graphics (over ssh, say).
std::chrono::milliseconds termAnswerBound(const TermHints& hints);

// What the terminal said.
struct TermReplies {
  bool answered = false;                // the device attributes came: nothing more is coming
  bool kitty = false;                   // the graphics query was answered OK
  bool sixel = false;                   // a 4 among the device attributes
  bool iterm = false;                   // iTerm2's cell-size question was answered
  int colourRegisters = 0;              // sixel colour registers; 0: not said
  int sixelWidth = 0, sixelHeight = 0;  // the largest sixel picture; 0: not said
  int cellWidth = 0, cellHeight = 0;    // pixels of one cell (CSI 16 t or iTerm2); 0: not said
  int areaWidth = 0, areaHeight = 0;    // pixels of the text area (CSI 14 t); 0: not said
  // DECRQM of mode 1070, whether each sixel picture has colour registers of
  // its own: 0 not recognised, 1 set, 2 reset, 3 and 4 permanently so.
  int privateRegisters = 0;
  // A 24-bit colour set and asked back (DECRQSS) came back as it was set: the
  // terminal keeps colours in 24 bits, not the nearest of a palette.
  bool trueColour = false;
  // The start of an answer still arriving when the wait ended (the rest of it
  // comes later): none of it is a key, and nor is its rest.
  std::string cut;
};

// No terminal cell is this many pixels, nor a text area or picture this many:
// larger sizes answered are taken as these, so that sums of them stay in range.
inline constexpr int kTermMaxCellPixels = 4096;
inline constexpr int kTermMaxAreaPixels = 1 << 20;

// Takes the answers at the front of `input` into `replies` and the bytes that
// are none (keys typed meanwhile) onto `typed`; returns how many bytes it used.
// A sequence cut short at the end is left for the next call, unless `final`:
// then it is typed.
std::size_t termParseReplies(std::string_view input, bool final, TermReplies& replies,
                             std::string& typed);

// Writes the questions to `out` and reads answers from `in` (raw mode already)
// until the device attributes come or `bound` passes. Keys typed meanwhile go
// onto `typed`, in order; an answer cut short by the bound goes to
// `replies.cut` (a lone Escape at the end is a key, and typed).
TermReplies termAskTerminal(int in, int out, std::string_view queries,
                            std::chrono::milliseconds bound, std::string& typed);

// Whether the cells are drawn in 24-bit colour: where COLORTERM says so
// (truecolor, 24bit), where the terminal kept a 24-bit colour it was asked
// about, or where the environment names a terminal that takes 24-bit colour
// (not inside tmux or screen, whose own colours count there); else 256
// colours, dithered.
bool termTrueColour(const std::function<const char*(const char*)>& getenv,
                    const TermReplies& replies);

// The choice from the answers: kitty's graphics, else iTerm2's images, else
// sixel (where the terminal has the 256 colour registers, or does not say),
// else cells. `pngAvailable`: this build can make PNG files (zlib).
TermGraphics termChooseGraphics(const TermReplies& replies, bool pngAvailable);
