// Decoders of the pictures in a terminal's output stream, written for the
// tests from the protocols' descriptions and sharing no code with the
// encoders: kitty's graphics commands and iTerm2's inline images decoded
// here (zlib and libpng underneath), sixel by libsixel's sixel2png run on it.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/colour.h"
#include "machine/vga.h"

namespace pictures {

// A picture as the terminal shows it: 8-bit RGB, row by row, and the cell
// the cursor was on when it came (from 0).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  int col = -1, row = -1;
  std::uint8_t at(int x, int y, int channel) const {
    return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
  }
};

inline bool base64Decode(std::string_view text, std::string& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      if (text[i + k] == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if ((v[k] = value(text[i + k])) < 0 || pad) {
        return false;
      }
    }
    const std::uint32_t bits = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
    out += static_cast<char>(bits >> 16);
    if (pad < 2) out += static_cast<char>(bits >> 8 & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
  }
  return true;
}

inline bool inflateAll(const std::string& in, std::size_t expected, std::string& out) {
  out.assign(expected, '\0');
  uLongf size = static_cast<uLongf>(expected);
  return uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                    reinterpret_cast<const Bytef*>(in.data()),
                    static_cast<uLong>(in.size())) == Z_OK &&
         size == expected;
}

// Any PNG to 8-bit RGB, with libpng.
inline bool decodePng(const std::string& png, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Where "ESC [ row ; col H" last put the cursor, as the stream is read.
struct Cursor {
  int col = 0, row = 0;
  void take(std::string_view csiParams, char final) {
    if (final != 'H') return;
    const std::size_t semi = csiParams.find(';');
    row = std::atoi(std::string(csiParams.substr(0, semi)).c_str()) - 1;
    col = semi == std::string_view::npos
              ? 0
              : std::atoi(std::string(csiParams.substr(semi + 1)).c_str()) - 1;
    if (row < 0) row = 0;
    if (col < 0) col = 0;
  }
};

// The escape sequences of a stream, one at a time: CSI with its parameters
// and final byte, or a string (APC '_', DCS 'P', OSC ']') with its body.
struct Sequence {
  char kind;  // '[', '_', 'P', ']'; 0: the stream ended
  std::string_view body;
  char final = 0;    // of a CSI
  bool bel = false;  // a string ended by BEL, not ST
};

inline Sequence nextSequence(std::string_view s, std::size_t& i) {
  while (i < s.size()) {
    if (s[i] != '\x1b' || i + 1 >= s.size()) {
      ++i;
      continue;
    }
    const char kind = s[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
      if (j >= s.size()) break;
      Sequence q{'[', s.substr(i + 2, j - i - 2), s[j]};
      i = j + 1;
      return q;
    }
    if (kind == '_' || kind == 'P' || kind == ']') {
      std::size_t j = i + 2;
      while (j < s.size() && !(s[j] == '\x07' && kind == ']') &&
             !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\'))
        ++j;
      if (j >= s.size()) break;
      Sequence q{kind, s.substr(i + 2, j - i - 2), 0, s[j] == '\x07'};
      i = j + (s[j] == '\x07' ? 1 : 2);
      return q;
    }
    i += 2;
  }
  i = s.size();
  return {0, {}};
}

inline std::map<std::string, std::string> keysOf(std::string_view control, char separator) {
  std::map<std::string, std::string> keys;
  std::size_t i = 0;
  while (i <= control.size()) {
    const std::size_t end = std::min(control.find(separator, i), control.size());
    const std::string_view item = control.substr(i, end - i);
    const std::size_t eq = item.find('=');
    if (eq != std::string_view::npos)
      keys[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
    i = end + 1;
  }
  return keys;
}

// Every picture kitty's commands in `stream` transmit and show (a=T), with
// the keys of the first chunk of each; `error` says what was malformed. A
// transmission given up (a final chunk "m=0,q=2" with nothing in it, what the
// host sends after a frame cut short) sets `cut` and shows nothing.
struct KittyPicture {
  Picture picture;
  std::map<std::string, std::string> keys;
  std::size_t largestChunk = 0;
};

inline bool decodeKitty(std::string_view stream, std::vector<KittyPicture>& out, std::string& error,
                        bool* cut = nullptr) {
  std::size_t i = 0;
  Cursor cursor;
  bool open = false, badChunk = false;
  KittyPicture current;
  std::string data;
  for (Sequence q = nextSequence(stream, i); q.kind; q = nextSequence(stream, i)) {
    if (q.kind == '[') cursor.take(q.body, q.final);
    if (q.kind != '_' || !q.body.starts_with('G')) continue;
    const std::size_t semi = q.body.find(';');
    const std::string_view control =
        q.body.substr(1, semi == std::string_view::npos ? std::string_view::npos : semi - 1);
    const std::string_view payload =
        semi == std::string_view::npos ? std::string_view() : q.body.substr(semi + 1);
    auto keys = keysOf(control, ',');
    const bool givenUp =
        keys.size() == 2 && keys["m"] == "0" && keys["q"] == "2" && payload.empty();
    if (givenUp) {  // after a frame cut short, maybe before its first chunk
      open = false;
      if (cut) *cut = true;
      continue;
    }
    if (!open) {
      if (keys["a"] == "d" || keys["a"] == "q") continue;  // a delete, a question
      if (keys["a"] != "T") {
        error = "a command that is no transmission: " + std::string(control);
        return false;
      }
      current = {};
      current.keys = keys;
      current.picture.col = cursor.col;
      current.picture.row = cursor.row;
      data.clear();
      open = true;
      badChunk = false;
    } else if (keys.size() != 1 || !keys.count("m")) {
      error = "a continuation with more than m: " + std::string(control);
      return false;
    }
    // Each chunk's base64 on its own, as kitty reads it: some viewers pad
    // every chunk. One cut short is an error only if the transfer goes on.
    if (!base64Decode(payload, data)) badChunk = true;
    current.largestChunk = std::max(current.largestChunk, payload.size());
    if (keys["m"] == "1") continue;
    open = false;
    if (badChunk) {
      error = "bad base64";
      return false;
    }
    Picture& p = current.picture;
    const std::string format = current.keys["f"];
    if (format == "100") {
      if (!decodePng(data, p)) {
        error = "bad PNG";
        return false;
      }
    } else if (format == "24" || format == "32") {
      p.width = std::atoi(current.keys["s"].c_str());
      p.height = std::atoi(current.keys["v"].c_str());
      const std::size_t channels = format == "24" ? 3 : 4;
      const std::size_t size = static_cast<std::size_t>(p.width) * p.height * channels;
      std::string raw;
      if (current.keys["o"] == "z") {
        if (!inflateAll(data, size, raw)) {
          error = "bad zlib stream";
          return false;
        }
      } else {
        raw = data;
      }
      if (raw.size() != size) {
        error = "RGB data of the wrong size";
        return false;
      }
      p.rgb.clear();
      for (std::size_t i = 0; i < raw.size(); i += channels)  // RGBA's alpha dropped
        p.rgb.insert(p.rgb.end(), raw.begin() + static_cast<long>(i),
                     raw.begin() + static_cast<long>(i + 3));
    } else {
      error = "format f=" + format;
      return false;
    }
    out.push_back(current);
  }
  if (open) error = "a transmission that never ended";
  return !open;
}

// Every iTerm2 inline image in `stream`, with its arguments. One ended by
// ST instead of BEL was cut short (the host's way of ending it): it sets
// `cut` and shows nothing.
struct ItermPicture {
  Picture picture;
  std::map<std::string, std::string> args;
};

inline bool decodeIterm(std::string_view stream, std::vector<ItermPicture>& out, std::string& error,
                        bool* cut = nullptr) {
  std::size_t i = 0;
  Cursor cursor;
  for (Sequence q = nextSequence(stream, i); q.kind; q = nextSequence(stream, i)) {
    if (q.kind == '[') cursor.take(q.body, q.final);
    if (q.kind != ']' || !q.body.starts_with("1337;File=")) continue;
    if (!q.bel) {
      if (cut) *cut = true;
      continue;
    }
    const std::size_t colon = q.body.find(':');
    if (colon == std::string_view::npos) {
      error = "no colon";
      return false;
    }
    ItermPicture image;
    image.args = keysOf(q.body.substr(10, colon - 10), ';');
    std::string png;
    if (!base64Decode(q.body.substr(colon + 1), png)) {
      error = "bad base64";
      return false;
    }
    if (image.args.count("size") && std::to_string(png.size()) != image.args["size"]) {
      error = "size=" + image.args["size"] + " but " + std::to_string(png.size()) + " bytes";
      return false;
    }
    if (!decodePng(png, image.picture)) {
      error = "bad PNG";
      return false;
    }
    image.picture.col = cursor.col;
    image.picture.row = cursor.row;
    out.push_back(image);
  }
  return true;
}

// Every sixel picture in `stream` as it came (ESC P ... ESC \), with the cell it came at.
struct SixelText {
  std::string text;
  int col, row;
};

inline std::vector<SixelText> sixelsIn(std::string_view stream) {
  std::vector<SixelText> out;
  std::size_t i = 0;
  Cursor cursor;
  for (Sequence q = nextSequence(stream, i); q.kind; q = nextSequence(stream, i)) {
    if (q.kind == '[') cursor.take(q.body, q.final);
    // "P [digits and ;] q": a sixel; other strings (DECRQSS "$q...") are not.
    if (q.kind == 'P' && q.body.find('q') != std::string_view::npos &&
        q.body.find_first_not_of("0123456789;") == q.body.find('q'))
      out.push_back({"\x1bP" + std::string(q.body) + "\x1b\\", cursor.col, cursor.row});
  }
  return out;
}

// A sixel picture with the colour registers a terminal that keeps them holds
// when it comes: `held` (each register's definition, "#n;2;r;g;b") takes the
// picture's own definitions, and the picture is returned defining all of
// them, to be decoded on its own.
inline std::string withHeldRegisters(const std::string& sixel, std::map<int, std::string>& held) {
  std::size_t i = sixel.find('"');
  if (i == std::string::npos) return sixel;
  ++i;
  while (i < sixel.size() &&
         (std::isdigit(static_cast<unsigned char>(sixel[i])) || sixel[i] == ';'))
    ++i;
  const std::size_t start = i;
  while (i < sixel.size() && sixel[i] == '#') {
    std::size_t j = i + 1;
    while (j < sixel.size() && std::isdigit(static_cast<unsigned char>(sixel[j]))) ++j;
    if (j >= sixel.size() || sixel[j] != ';') break;  // a colour chosen: the pixels begin
    std::size_t end = j;
    while (end < sixel.size() &&
           (std::isdigit(static_cast<unsigned char>(sixel[end])) || sixel[end] == ';'))
      ++end;
    held[std::atoi(sixel.substr(i + 1, j - i - 1).c_str())] = sixel.substr(i, end - i);
    i = end;
  }
  std::string out = sixel.substr(0, start);
  for (const auto& [n, definition] : held) out += definition;
  return out + sixel.substr(i);
}

// Whether libsixel's sixel2png is here to decode sixel. (ImageMagick 6.9.11
// reads every sixel picture, its own too, as black: no use as a decoder.)
inline bool sixelDecoderFound() {
  return std::system("command -v sixel2png > /dev/null 2>&1") == 0;
}

// A sixel picture decoded by sixel2png, through files in `dir`.
inline bool decodeSixel(const std::string& sixel, const std::filesystem::path& dir, Picture& out,
                        std::string& error) {
  const std::filesystem::path in = dir / "picture.six", png = dir / "picture.png";
  std::ofstream(in, std::ios::binary) << sixel;
  const std::string command = "sixel2png -i '" + in.string() + "' -o '" + png.string() + "'";
  if (std::system((command + " 2>/dev/null").c_str()) != 0) {
    error = command + " failed";
    return false;
  }
  std::ifstream f(png, std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(f), {}};
  if (!decodePng(data, out)) {
    error = "sixel2png's PNG cannot be read";
    return false;
  }
  return true;
}

// The first difference between `shown` and the `width` x `height` indices in
// the DAC's colours: at six bits (what the DAC holds, all a sixel's
// percentages carry), or with `eightBits` exactly as the window widens them;
// empty where none.
inline std::string differenceFrom(const Picture& shown, const std::uint8_t* indices, int width,
                                  int height, const VgaDacEntry* dac, bool eightBits = false) {
  if (shown.width != width || shown.height != height)
    return "size " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + ", not " +
           std::to_string(width) + " x " + std::to_string(height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const VgaDacEntry e = dac[indices[static_cast<std::size_t>(y) * width + x]];
      const int want[3] = {e.red, e.green, e.blue};
      for (int c = 0; c < 3; ++c)
        if (eightBits ? shown.at(x, y, c) != dacTo8(static_cast<std::uint8_t>(want[c]))
                      : shown.at(x, y, c) >> 2 != want[c])
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                 std::to_string(c) + ": " + std::to_string(shown.at(x, y, c)) + " for level " +
                 std::to_string(want[c]);
    }
  return {};
}

}  // namespace pictures
