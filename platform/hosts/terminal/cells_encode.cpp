// The escapes that turn what a terminal shows into the next screen of cells.
#include <charconv>
#include <cstring>
#include <string>

#include "hosts/terminal/cells.h"

namespace {

constexpr TermColour kNoColour = 0xFFFFFFFF;   // neither 0xRRGGBB nor an index: "not set yet"
constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580, in UTF-8

void appendNumber(std::string& out, unsigned value) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Writes `value` (below 1000) in decimal at `p`; returns where it ends.
char* putNumber(char* p, unsigned value) {
  if (value >= 100) *p++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *p++ = static_cast<char>('0' + value / 10 % 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

// "38;2;r;g;b" (foreground) or "48;5;n" (background), without ESC [ and m, at
// `p` (at most 16 bytes); returns where it ends.
char* putColour(char* p, bool foreground, TermColour colour, TermColours mode) {
  *p++ = foreground ? '3' : '4';
  *p++ = '8';
  *p++ = ';';
  if (mode == TermColours::True) {
    *p++ = '2';
    *p++ = ';';
    p = putNumber(p, colour >> 16 & 0xFF);
    *p++ = ';';
    p = putNumber(p, colour >> 8 & 0xFF);
    *p++ = ';';
    p = putNumber(p, colour & 0xFF);
  } else {
    *p++ = '5';
    *p++ = ';';
    p = putNumber(p, colour & 0xFF);
  }
  return p;
}

}  // namespace

void termEncodeScreen(const TermScreen& shown, const TermScreen& next, TermColours mode,
                      std::string& out) {
  const bool everything =
      shown.cols != next.cols || shown.rows != next.rows || shown.cells.size() != next.cells.size();
  TermColour fg = kNoColour, bg = kNoColour;  // what the terminal draws with now
  int row = -1, col = -1;                     // where the next character goes; -1: not known
  for (int r = 0; r < next.rows; ++r) {
    for (int c = 0; c < next.cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * next.cols + c;
      const TermCell cell = next.cells[i];
      if (!everything && shown.cells[i] == cell) continue;

      if (r == row && c == col) {
        // already there
      } else if (r == row && c > col && col >= 0) {
        out += "\x1b[";
        if (c - col > 1) appendNumber(out, c - col);
        out += 'C';
      } else if (r == row + 1 && c == 0 && row >= 0) {
        out += "\r\n";
      } else {
        out += "\x1b[";
        appendNumber(out, r + 1);
        if (c > 0) {
          out += ';';
          appendNumber(out, c + 1);
        }
        out += 'H';
      }

      // A cell of one colour is a space on that background: no foreground needed.
      const bool solid = cell.top == cell.bottom;
      const bool setFg = !solid && fg != cell.top;
      const bool setBg = bg != cell.bottom;
      // Built in place and appended once: most cells of a frame of means
      // change both colours.
      char text[2 + 16 + 1 + 16 + 1 + 3];
      char* p = text;
      if (setFg || setBg) {
        *p++ = '\x1b';
        *p++ = '[';
        if (setFg) p = putColour(p, true, cell.top, mode);
        if (setFg && setBg) *p++ = ';';
        if (setBg) p = putColour(p, false, cell.bottom, mode);
        *p++ = 'm';
        if (setFg) fg = cell.top;
        bg = cell.bottom;
      }
      if (solid) {
        *p++ = ' ';
      } else {
        std::memcpy(p, kUpperHalf, 3);
        p += 3;
      }
      out.append(text, p);
      row = r;
      col = c + 1;
    }
  }
}
