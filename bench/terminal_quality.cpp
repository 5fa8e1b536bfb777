// How good a picture in a terminal is: the pane's characters and colour
// escapes turned back into pixels and compared with the source picture scaled
// to the same size. bench/terminal-quality.sh drives it over real tmux panes;
// it also makes the pictures it measures and renders the cells in-process, for
// comparing choices of the renderer without a terminal.
//
//   terminal_quality picture PICTURE.pcx OUT.ppm     the picture as the DAC shows it
//   terminal_quality frame PICTURE.pcx N OUT.pcx     frame N of the demo's animation
//   terminal_quality box COLS ROWS                   where the host puts the picture
//   terminal_quality pixels CAPTURE COLS ROWS OUT.ppm [X Y W H]
//                                                    the pane as pixels, cropped to the
//                                                    picture (by default: to what is not
//                                                    the terminal's own background); prints
//                                                    the crop as "W H X Y"
//   terminal_quality compare A.ppm B.ppm             prints PSNR (dB) and mean CIEDE2000
//   terminal_quality render PICTURE.pcx COLS ROWS true|256|256plain|256fs light|srgb OUT
//                                                    what the host writes for its first
//                                                    frame, into the file OUT (256fs: the
//                                                    host's error diffusion at full
//                                                    strength, to weigh it)
//   terminal_quality quarter PICTURE.pcx COLS ROWS HALF.ppm QUARTER.ppm
//                                                    24-bit half blocks and quarter blocks
//                                                    (two colours a cell, over 2 x 2 pixels)
//                                                    as pixels at twice the width, to weigh
//                                                    quarter blocks; prints each one's bytes
//                                                    for a whole screen
//   terminal_quality cost PICTURE.pcx COLS ROWS true|256
//                                                    bytes and milliseconds of a whole
//                                                    screen (sampled and every cell encoded)
//   terminal_quality animate PICTURE.pcx COLS ROWS true|256|256plain|256fs
//                                                    mean bytes a frame over one sweep of
//                                                    the animation's zoom
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/colour.h"
#include "base/pcxwrite.h"
#include "gfx/gfx.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/dither.h"
#include "machine/monitor.h"
#include "oracle/reference.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

struct Picture {
  std::vector<std::uint8_t> pixels;
  std::uint8_t palette[768];  // DAC intensities, 0..63
};

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "terminal_quality: %s\n", why.c_str());
  std::exit(1);
}

Picture loadPicture(const char* path) {
  Picture p;
  std::uint8_t* image = gfxLoadPCX(path, nullptr, p.palette);
  if (!image) die(std::string("cannot load ") + path);
  p.pixels.assign(image, image + 64000);
  std::free(image);
  return p;
}

void dacOf(const Picture& p, VgaDacEntry (&dac)[256]) {
  for (int i = 0; i < 256; ++i)
    dac[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
}

void writePpm(const char* path, const Image& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
  if (!out) die(std::string("cannot write ") + path);
}

Image readPpm(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Image image;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (!in || magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0)
    die(std::string("not an 8-bit PPM: ") + path);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  if (!in) die(std::string("short PPM: ") + path);
  return image;
}

// ---- From a pane back to pixels -----------------------------------------------

// The terminal's own sixteen colours, as xterm sets them by default.
constexpr std::uint32_t kSystemColours[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr std::int64_t kDefault = -1;  // the terminal's own background or foreground

std::int64_t indexed(int n) {
  return n < 16 ? kSystemColours[n] : termXtermRgb(n);
}

// Reads what a terminal shows from a capture (tmux capture-pane -e -p) or from
// the bytes a program wrote: SGR colours carried from cell to cell, cursor
// positioning, and the block characters of half and whole cells. Each cell
// gives two pixels, one above the other; a pixel left in the default colour
// keeps kDefault.
struct Pane {
  int cols, rows;
  std::vector<std::int64_t> pixel;  // cols x 2 rows
  int unknown = 0;                  // characters other than the blocks and a space
};

Pane readPane(const std::string& text, int cols, int rows) {
  Pane pane{cols, rows,
            std::vector<std::int64_t>(static_cast<std::size_t>(cols) * 2 * rows, kDefault)};
  std::int64_t fg = kDefault, bg = kDefault;
  int row = 0, col = 0;
  const auto put = [&](std::int64_t top, std::int64_t bottom) {
    if (row < rows && col < cols) {
      pane.pixel[static_cast<std::size_t>(2 * row) * cols + col] = top;
      pane.pixel[static_cast<std::size_t>(2 * row + 1) * cols + col] = bottom;
    }
    ++col;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end >= text.size()) break;
      const std::string params = text.substr(i + 2, end - i - 2);
      std::vector<int> p;
      std::stringstream ss(params);
      for (std::string item; std::getline(ss, item, ';');)
        p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
      if (p.empty()) p.push_back(0);
      switch (text[end]) {
        case 'm':
          for (std::size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            if (v == 0) {
              fg = bg = kDefault;
            } else if (v == 39) {
              fg = kDefault;
            } else if (v == 49) {
              bg = kDefault;
            } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
              std::int64_t colour = kDefault;
              if (p[k + 1] == 2 && k + 4 < p.size()) {
                colour = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                k += 4;
              } else if (p[k + 1] == 5 && k + 2 < p.size()) {
                colour = indexed(p[k + 2] & 0xFF);
                k += 2;
              }
              (v == 38 ? fg : bg) = colour;
            } else if (v >= 30 && v <= 37) {
              fg = indexed(v - 30);
            } else if (v >= 40 && v <= 47) {
              bg = indexed(v - 40);
            } else if (v >= 90 && v <= 97) {
              fg = indexed(v - 90 + 8);
            } else if (v >= 100 && v <= 107) {
              bg = indexed(v - 100 + 8);
            }
          }
          break;
        case 'H':
          row = (params.empty() ? 1 : p[0]) - 1;
          col = (p.size() > 1 ? p[1] : 1) - 1;
          break;
        case 'C':
          col += params.empty() ? 1 : p[0];
          break;
        default:
          break;  // modes, clearing: the pane starts clear
      }
      i = end + 1;
    } else if (c == '\r') {
      col = 0;
      ++i;
    } else if (c == '\n') {
      // A capture's lines end in a newline alone; a program's in "\r\n".
      ++row;
      col = 0;
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x96) {
      const unsigned char last = static_cast<unsigned char>(text[i + 2]);
      if (last == 0x80)
        put(fg, bg);  // upper half
      else if (last == 0x84)
        put(bg, fg);  // lower half
      else if (last == 0x88)
        put(fg, fg);  // whole block
      else {
        put(bg, bg);
        ++pane.unknown;
      }
      i += 3;
    } else if (c == ' ') {
      put(bg, bg);
      ++i;
    } else {
      if (c >= 0x20) {
        put(bg, bg);
        ++pane.unknown;
      }
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return pane;
}

// ---- Comparing ---------------------------------------------------------------

struct Lab {
  double l, a, b;
};

Lab labOf(const std::uint8_t* p) {
  const std::array<double, 3> lab = srgbToLab(p[0], p[1], p[2]);
  return {lab[0], lab[1], lab[2]};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
double ciede2000(Lab p, Lab q) {
  constexpr double kPi = 3.14159265358979323846;
  const auto deg = [](double r) { return r * 180 / kPi; };
  const auto rad = [](double d) { return d * kPi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.l - p.l, dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lMean = (p.l + q.l) / 2, cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180)
      hMean /= 2;
    else
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
                   0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(rad(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dC / sc) * (dH / sh));
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen for `pixels` in the given colours: "true"; "256", as the host
// shows them (the 24-bit means dithered, dither.h); "256plain", each mean's
// nearest colour alone; "256fs", the host's ditherer carrying every pixel's
// whole error on, to weigh full diffusion against the strength it uses.
TermScreen cellsOf(const Picture& p, const std::uint8_t* pixels, int cols, int rows,
                   const std::string& colours, TermAverage average) {
  const TermColours mode = colours == "256plain" ? TermColours::Xterm256 : TermColours::True;
  VgaDacEntry dac[256];
  dacOf(p, dac);
  TermPalette palette;
  termDacColours(dac, mode, palette, average);
  TermScreen screen{cols, rows, {}};
  const MonitorRect picture = monitorPicture(Monitor::Vga, kVgaMiscMode13 | 0x80, cols, 2 * rows);
  termSampleScreen(pixels, palette, picture, screen);
  if (colours == "256" || colours == "256fs") {
    TermScreen dithered;
    termDither256(screen, picture, colours == "256" ? kTermDitherStrength : 1.0f, dithered);
    return dithered;
  }
  return screen;
}

int usage() {
  std::fputs(
      "usage: terminal_quality picture PICTURE.pcx OUT.ppm\n"
      "       terminal_quality frame PICTURE.pcx N OUT.pcx\n"
      "       terminal_quality box COLS ROWS\n"
      "       terminal_quality pixels CAPTURE COLS ROWS OUT.ppm [X Y W H]\n"
      "       terminal_quality compare A.ppm B.ppm\n"
      "       terminal_quality render PICTURE.pcx COLS ROWS true|256|256plain|256fs light|srgb "
      "OUT\n"
      "       terminal_quality quarter PICTURE.pcx COLS ROWS HALF.ppm QUARTER.ppm\n"
      "       terminal_quality cost PICTURE.pcx COLS ROWS true|256\n"
      "       terminal_quality animate PICTURE.pcx COLS ROWS true|256|256plain|256fs\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  gfxInitTables();

  if (verb == "picture" && argc == 4) {
    const Picture p = loadPicture(argv[2]);
    Image out{kVgaWidth, kVgaHeight, std::vector<std::uint8_t>(64000 * 3)};
    for (int i = 0; i < 64000; ++i)
      for (int k = 0; k < 3; ++k)
        out.rgb[3 * i + k] = dacTo8(static_cast<std::uint8_t>(p.palette[3 * p.pixels[i] + k] & 63));
    writePpm(argv[3], out);
    return 0;
  }

  if (verb == "frame" && argc == 5) {
    const Picture p = loadPicture(argv[2]);
    Sweep step;
    for (int i = std::atoi(argv[3]); i > 0; --i) step.step();
    std::vector<std::uint8_t> screen(64000, 0);
    gfxRotateFullScreenImage(p.pixels.data(), screen.data(), step.angle, step.scale);
    if (!pcxWriteFile(argv[4], pcxEncode(screen.data(), p.palette))) die("cannot write the frame");
    return 0;
  }

  if (verb == "box" && argc == 4) {
    const MonitorRect r = monitorPicture(Monitor::Vga, kVgaMiscMode13 | 0x80, std::atoi(argv[2]),
                                         2 * std::atoi(argv[3]));
    std::printf("%d %d %d %d\n", r.x, r.y, r.width, r.height);
    return 0;
  }

  if (verb == "pixels" && (argc == 6 || argc == 10)) {
    const int cols = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (cols <= 0 || rows <= 0) return usage();
    const Pane pane = readPane(readAll(argv[2]), cols, rows);
    int x0 = cols, y0 = 2 * rows, x1 = -1, y1 = -1;
    if (argc == 10) {
      x0 = std::atoi(argv[6]);
      y0 = std::atoi(argv[7]);
      x1 = x0 + std::atoi(argv[8]) - 1;
      y1 = y0 + std::atoi(argv[9]) - 1;
    } else {
      for (int y = 0; y < 2 * rows; ++y)
        for (int x = 0; x < cols; ++x)
          if (pane.pixel[static_cast<std::size_t>(y) * cols + x] != kDefault) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
          }
    }
    if (x1 < x0 || y1 < y0 || x0 < 0 || y0 < 0 || x1 >= cols || y1 >= 2 * rows)
      die("no picture in the pane");
    Image out{x1 - x0 + 1, y1 - y0 + 1, {}};
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const std::int64_t c = pane.pixel[static_cast<std::size_t>(y) * cols + x];
        const std::uint32_t v = c == kDefault ? 0 : static_cast<std::uint32_t>(c);
        out.rgb.insert(out.rgb.end(),
                       {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v)});
      }
    writePpm(argv[5], out);
    if (pane.unknown)
      std::fprintf(stderr, "terminal_quality: %d cells of other characters\n", pane.unknown);
    std::printf("%d %d %d %d\n", out.width, out.height, x0, y0);
    return 0;
  }

  if (verb == "compare" && argc == 4) {
    const Image a = readPpm(argv[2]), b = readPpm(argv[3]);
    if (a.width != b.width || a.height != b.height) die("the pictures differ in size");
    double squares = 0, de = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
      for (int k = 0; k < 3; ++k) {
        const double d = a.rgb[i + k] - b.rgb[i + k];
        squares += d * d;
      }
      de += ciede2000(labOf(&a.rgb[i]), labOf(&b.rgb[i]));
    }
    const double mse = squares / static_cast<double>(a.rgb.size());
    const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    std::printf("%.1f %.2f\n", psnr, de / static_cast<double>(a.rgb.size() / 3));
    return 0;
  }

  if (verb == "render" && argc == 8) {
    const Picture p = loadPicture(argv[2]);
    const int cols = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (cols <= 0 || rows <= 0) return usage();
    const std::string colours = argv[5];
    const TermAverage average =
        std::strcmp(argv[6], "light") == 0 ? TermAverage::Light : TermAverage::Srgb;
    const TermScreen screen = cellsOf(p, p.pixels.data(), cols, rows, colours, average);
    std::string out;
    termEncodeScreen({}, screen, colours == "true" ? TermColours::True : TermColours::Xterm256,
                     out);
    std::ofstream file(argv[7], std::ios::binary);
    file << out;
    if (!file) die(std::string("cannot write ") + argv[7]);
    return 0;
  }

  if (verb == "quarter" && argc == 7) {
    const Picture p = loadPicture(argv[2]);
    const int cols = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (cols <= 0 || rows <= 0) return usage();
    const MonitorRect box = monitorPicture(Monitor::Vga, kVgaMiscMode13 | 0x80, cols, 2 * rows);
    VgaDacEntry dac[256];
    dacOf(p, dac);
    TermPalette termPalette;
    termDacColours(dac, TermColours::True, termPalette);
    TermScreen half{cols, rows, {}}, fine{2 * cols, rows, {}};
    termSampleScreen(p.pixels.data(), termPalette, box, half);
    termSampleScreen(p.pixels.data(), termPalette, {2 * box.x, box.y, 2 * box.width, box.height},
                     fine);
    std::string halfBytes;
    termEncodeScreen({}, half, TermColours::True, halfBytes);

    Image halfOut{2 * box.width, box.height, {}}, quarterOut{2 * box.width, box.height, {}};
    halfOut.rgb.resize(static_cast<std::size_t>(halfOut.width) * halfOut.height * 3);
    quarterOut.rgb = halfOut.rgb;
    const auto put = [](Image& image, int x, int y, std::uint32_t c) {
      std::uint8_t* at = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      at[0] = static_cast<std::uint8_t>(c >> 16);
      at[1] = static_cast<std::uint8_t>(c >> 8);
      at[2] = static_cast<std::uint8_t>(c);
    };
    const auto channel = [](std::uint32_t c, int k) {
      return static_cast<int>(c >> (16 - 8 * k) & 0xFF);
    };
    std::size_t quarterBytes = 0;
    std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const TermCell& h = half.cells[static_cast<std::size_t>(r) * cols + c];
        const TermCell& left = fine.cells[static_cast<std::size_t>(r) * 2 * cols + 2 * c];
        const TermCell& right = fine.cells[static_cast<std::size_t>(r) * 2 * cols + 2 * c + 1];
        const std::uint32_t px[4] = {left.top, right.top, left.bottom, right.bottom};
        // The split of the four into two groups that errs least, each its mean.
        int bestMask = 0;
        double bestError = -1;
        std::uint32_t best[2] = {};
        for (int mask = 0; mask < 8; ++mask) {  // pixel 3 always in group 0
          std::uint32_t mean[2];
          double error = 0;
          for (int g = 0; g < 2; ++g) {
            int sum[3] = {}, n = 0;
            for (int i = 0; i < 4; ++i)
              if ((mask >> i & 1) == g)
                for (int k = 0; k < 3; ++k) sum[k] += channel(px[i], k), n += k == 0;
            mean[g] =
                n ? static_cast<std::uint32_t>((sum[0] + n / 2) / n << 16 |
                                               (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n)
                  : 0;
            for (int i = 0; i < 4; ++i)
              if ((mask >> i & 1) == g)
                for (int k = 0; k < 3; ++k) {
                  const double d = channel(px[i], k) - channel(mean[g], k);
                  error += d * d;
                }
          }
          if (bestError < 0 || error < bestError) {
            bestError = error;
            bestMask = mask;
            best[0] = mean[0];
            best[1] = mean[1];
          }
        }
        // Bytes as the encoder writes them: colours only where they change.
        const bool solid = bestMask == 0;
        const bool setFg = !solid && fg != best[1], setBg = bg != best[0];
        if (setFg || setBg) quarterBytes += 3 + (setFg ? 17 : 0) + (setBg ? 17 : 0);
        if (setFg) fg = best[1];
        if (setBg) bg = best[0];
        quarterBytes += solid ? 1 : 3;
        const int x = 2 * c - 2 * box.x, y = 2 * r - box.y;
        for (int i = 0; i < 4; ++i) {
          const int sx = x + i % 2, sy = y + i / 2;
          if (sx < 0 || sy < 0 || sx >= quarterOut.width || sy >= quarterOut.height) continue;
          put(quarterOut, sx, sy, best[bestMask >> i & 1]);
          put(halfOut, sx, sy, i / 2 ? h.bottom : h.top);
        }
      }
    writePpm(argv[5], halfOut);
    writePpm(argv[6], quarterOut);
    std::printf("%zu %zu\n", halfBytes.size(), quarterBytes);
    return 0;
  }

  if (verb == "cost" && argc == 6) {
    const Picture p = loadPicture(argv[2]);
    const int cols = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (cols <= 0 || rows <= 0) return usage();
    // As the host does: the means in 24-bit, dithered in 256 colours.
    const TermColours mode =
        std::strcmp(argv[5], "256") == 0 ? TermColours::Xterm256 : TermColours::True;
    VgaDacEntry dac[256];
    dacOf(p, dac);
    TermPalette termPalette;
    termDacColours(dac, TermColours::True, termPalette);
    const MonitorRect picture = monitorPicture(Monitor::Vga, kVgaMiscMode13 | 0x80, cols, 2 * rows);
    TermScreen means{cols, rows, {}}, screen{cols, rows, {}};
    std::string out;
    const auto frame = [&] {
      termSampleScreen(p.pixels.data(), termPalette, picture,
                       mode == TermColours::True ? screen : means);
      if (mode == TermColours::Xterm256) termDither256(means, picture, kTermDitherStrength, screen);
    };
    frame();  // the colour lookups warm
    constexpr int kRuns = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
      out.clear();
      frame();
      termEncodeScreen({}, screen, mode, out);
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu %.2f\n", out.size(), took.count() / kRuns);
    return 0;
  }

  if (verb == "animate" && argc == 6) {
    const Picture p = loadPicture(argv[2]);
    const int cols = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (cols <= 0 || rows <= 0) return usage();
    const std::string colours = argv[5];
    constexpr int kFrames = 254;
    std::vector<std::uint8_t> frame(64000);
    TermScreen shown;
    std::string out;
    std::size_t bytes = 0;
    Sweep step;
    for (int i = 0; i < kFrames; ++i, step.step()) {
      std::fill(frame.begin(), frame.end(), 0);
      gfxRotateFullScreenImage(p.pixels.data(), frame.data(), step.angle, step.scale);
      const TermScreen next = cellsOf(p, frame.data(), cols, rows, colours, TermAverage::Srgb);
      out.clear();
      termEncodeScreen(shown, next, colours == "true" ? TermColours::True : TermColours::Xterm256,
                       out);
      if (i > 0) bytes += out.size();  // the first frame draws every cell
      shown = next;
    }
    std::printf("%.0f\n", static_cast<double>(bytes) / (kFrames - 1));
    return 0;
  }
  return usage();
}
