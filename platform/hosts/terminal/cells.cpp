#include "platform/hosts/terminal/cells.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr TermColour kNoColour = 0xFFFFFFFF;   // neither 0xRRGGBB nor an index: "not set yet"
constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580, in UTF-8

std::uint32_t rgb(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

// 6-bit DAC entries shown 8-bit, the way the window shows them.
std::uint32_t rgbOf(VgaDacEntry e) {
  return rgb(vgaIntensity8(e.red), vgaIntensity8(e.green), vgaIntensity8(e.blue));
}

void appendNumber(std::string& out, unsigned value) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// "38;2;r;g;b" (foreground) or "48;5;n" (background), without ESC [ and m.
void appendColour(std::string& out, bool foreground, TermColour colour, TermColours mode) {
  out += foreground ? '3' : '4';
  if (mode == TermColours::True) {
    out += "8;2;";
    appendNumber(out, colour >> 16 & 0xFF);
    out += ';';
    appendNumber(out, colour >> 8 & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
  } else {
    out += "8;5;";
    appendNumber(out, colour);
  }
}

}  // namespace

std::uint32_t termXtermRgb(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return rgb(grey, grey, grey);
  }
  const int cube = index - 16;
  const auto level = [](int v) { return v ? 55 + 40 * v : 0; };
  return rgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
}

int termNearest256(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int best = 16;
  long bestDistance = -1;
  for (int i = 16; i < 256; ++i) {
    const std::uint32_t c = termXtermRgb(i);
    const long dr = static_cast<long>(c >> 16) - red;
    const long dg = static_cast<long>(c >> 8 & 0xFF) - green;
    const long db = static_cast<long>(c & 0xFF) - blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void termDacColours(const VgaDacEntry (&dac)[256], TermColours mode, TermColour (&out)[256]) {
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = rgbOf(dac[i]);
    out[i] = mode == TermColours::True
                 ? c
                 : static_cast<TermColour>(termNearest256(c >> 16, c >> 8 & 0xFF, c & 0xFF));
  }
}

TermColour termBlack(TermColours mode) {
  return mode == TermColours::True ? 0 : static_cast<TermColour>(termNearest256(0, 0, 0));
}

void termSampleScreen(const std::uint8_t* pixels, const TermColour (&colours)[256],
                      TermColour black, MonitorRect picture, TermScreen& screen) {
  // Each output pixel takes the picture pixel under its centre.
  const auto source = [](int out, int start, int length, int size) {
    const int offset = out - start;
    if (offset < 0 || offset >= length) return -1;
    return static_cast<int>((2L * offset + 1) * size / (2L * length));
  };
  std::vector<int> column(screen.cols);
  for (int c = 0; c < screen.cols; ++c) column[c] = source(c, picture.x, picture.width, kVgaWidth);

  screen.cells.resize(static_cast<std::size_t>(screen.cols) * screen.rows);
  TermCell* cell = screen.cells.data();
  for (int r = 0; r < screen.rows; ++r) {
    const int top = source(2 * r, picture.y, picture.height, kVgaHeight);
    const int bottom = source(2 * r + 1, picture.y, picture.height, kVgaHeight);
    const std::uint8_t* topRow = top < 0 ? nullptr : pixels + top * kVgaWidth;
    const std::uint8_t* bottomRow = bottom < 0 ? nullptr : pixels + bottom * kVgaWidth;
    for (int c = 0; c < screen.cols; ++c, ++cell) {
      const int x = column[c];
      cell->top = x < 0 || !topRow ? black : colours[topRow[x]];
      cell->bottom = x < 0 || !bottomRow ? black : colours[bottomRow[x]];
    }
  }
}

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
      if (setFg || setBg) {
        out += "\x1b[";
        if (setFg) appendColour(out, true, cell.top, mode);
        if (setFg && setBg) out += ';';
        if (setBg) appendColour(out, false, cell.bottom, mode);
        out += 'm';
        if (setFg) fg = cell.top;
        bg = cell.bottom;
      }
      if (solid)
        out += ' ';
      else
        out += kUpperHalf;
      row = r;
      col = c + 1;
    }
  }
}
