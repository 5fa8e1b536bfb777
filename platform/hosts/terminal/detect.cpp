// The terminal asked what it can show: the questions, the parser of the
// answers, the bounded wait, and the choice.
#include "hosts/terminal/detect.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <vector>

#include "hosts/terminal/tmux.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// A 1 x 1 RGB picture, asked about (a=q) and never kept, under an id of its
// own that the answer repeats.
constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char kKittyQueryId[] = "i=31";
constexpr char kSixelRegistersQuery[] = "\x1b[?1;1;0S";  // XTSMGRAPHICS: colour registers
constexpr char kSixelSizeQuery[] = "\x1b[?2;1;0S";       // XTSMGRAPHICS: the largest picture
constexpr char kPrivateRegistersQuery[] = "\x1b[?1070$p";
constexpr char kAreaQuery[] = "\x1b[14t";  // the text area in pixels
constexpr char kCellQuery[] = "\x1b[16t";  // one cell in pixels
constexpr char kItermCellQuery[] = "\x1b]1337;ReportCellSize\x1b\\";
constexpr char kDeviceAttributes[] = "\x1b[c";
// A 24-bit background set, asked back (DECRQSS of SGR) and put back to plain.
// A terminal that keeps it answers with the same three values; one that maps
// it to its palette answers with the palette's index, or not at all.
constexpr char kTrueColourQuery[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";

// A reply longer than this is not one of ours: its bytes are keys.
constexpr std::size_t kMaxReply = 256;

std::vector<int> numbersOf(std::string_view s) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i <= s.size()) {
    const std::size_t end = std::min(s.find(';', i), s.size());
    int value = 0;
    const auto [p, ec] = std::from_chars(s.data() + i, s.data() + end, value);
    // A number too large for an int is as large as one gets (sizes are clamped).
    if (ec == std::errc::result_out_of_range && p == s.data() + end && s[i] != '-')
      value = std::numeric_limits<int>::max();
    else if (ec != std::errc() || p != s.data() + end)
      value = -1;
    out.push_back(value);
    i = end + 1;
  }
  return out;
}

// "ESC [ ... final": what it says, if it is an answer; false if it is not one
// of ours (a key, most likely).
int clampPixels(int v, int max) {
  return std::clamp(v, 0, max);
}

// "1 $ r ... m": the SGR in force; 24-bit where it holds 48, 2, then 1, 2, 3
// (with semicolons, or colons with an empty colour space between).
bool keepsTrueColour(std::string_view sgr) {
  std::vector<std::string_view> p;
  for (std::size_t i = 0; i <= sgr.size();) {
    const std::size_t end = std::min(sgr.find_first_of(";:", i), sgr.size());
    p.push_back(sgr.substr(i, end - i));
    i = end + 1;
  }
  for (std::size_t k = 0; k + 4 < p.size(); ++k) {
    if (p[k] != "48" || p[k + 1] != "2") continue;
    const std::size_t at = p[k + 2] == "1" ? k + 2 : k + 3;
    if (at + 2 < p.size() && p[at] == "1" && p[at + 1] == "2" && p[at + 2] == "3") return true;
  }
  return false;
}

bool takeCsi(std::string_view params, char final, TermReplies& r) {
  const bool question = !params.empty() && params[0] == '?';
  if (question && final == 'c') {  // the device attributes: the class, then what it has
    const std::vector<int> n = numbersOf(params.substr(1));
    for (std::size_t i = 1; i < n.size(); ++i)
      if (n[i] == 4) r.sixel = true;
    r.answered = true;
    return true;
  }
  if (question && final == 'S') {  // XTSMGRAPHICS: item; status (0 is success); values
    const std::vector<int> n = numbersOf(params.substr(1));
    if (n.size() >= 3 && n[0] == 1 && n[1] == 0) r.colourRegisters = n[2];
    if (n.size() >= 4 && n[0] == 2 && n[1] == 0) {
      r.sixelWidth = clampPixels(n[2], kTermMaxAreaPixels);
      r.sixelHeight = clampPixels(n[3], kTermMaxAreaPixels);
    }
    return true;
  }
  if (question && final == 'y' && params.ends_with('$')) {  // DECRPM: mode; state
    const std::vector<int> n = numbersOf(params.substr(1, params.size() - 2));
    if (n.size() == 2 && n[0] == 1070 && n[1] >= 0 && n[1] <= 4) r.privateRegisters = n[1];
    return true;
  }
  if (!question && final == 't') {  // window reports: 4 the text area, 6 a cell; height; width
    const std::vector<int> n = numbersOf(params);
    if (n.size() == 3 && n[1] > 0 && n[2] > 0) {
      if (n[0] == 4) {
        r.areaHeight = clampPixels(n[1], kTermMaxAreaPixels);
        r.areaWidth = clampPixels(n[2], kTermMaxAreaPixels);
      } else if (n[0] == 6) {
        r.cellHeight = clampPixels(n[1], kTermMaxCellPixels);
        r.cellWidth = clampPixels(n[2], kTermMaxCellPixels);
      }
    }
    return n.size() == 3;
  }
  return false;
}

// Kitty's "G keys ; message" or iTerm2's "1337;ReportCellSize=h;w[;scale]".
void takeString(char kind, std::string_view body, TermReplies& r) {
  if (kind == '_' && body.starts_with('G')) {
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos) return;
    const std::string_view keys = body.substr(1, semicolon - 1);
    const std::string_view message = body.substr(semicolon + 1);
    bool ours = false;
    for (std::size_t i = 0; i <= keys.size();) {
      const std::size_t end = std::min(keys.find(',', i), keys.size());
      if (keys.substr(i, end - i) == kKittyQueryId) ours = true;
      i = end + 1;
    }
    if (ours && message.starts_with("OK")) r.kitty = true;
  } else if (kind == ']' && body.starts_with("1337;ReportCellSize=")) {
    // Points, and the screen's pixels per point.
    const std::string_view values = body.substr(sizeof "1337;ReportCellSize=" - 1);
    double v[3] = {0, 0, 1};
    std::size_t i = 0;
    for (int k = 0; k < 3 && i <= values.size(); ++k) {
      const std::size_t end = std::min(values.find(';', i), values.size());
      std::from_chars(values.data() + i, values.data() + end, v[k]);
      i = end + 1;
    }
    // Clamped as doubles: a huge answer would be no int, or infinity.
    const auto pixels = [](double points, double scale) {
      return static_cast<int>(std::min(points * scale, double{kTermMaxCellPixels}));
    };
    if (v[0] > 0 && v[1] > 0 && v[2] > 0) {
      r.iterm = true;
      r.cellHeight = pixels(v[0], v[2]);
      r.cellWidth = pixels(v[1], v[2]);
    }
  } else if (kind == 'P' && body.starts_with("1$r") && body.ends_with('m')) {
    if (keepsTrueColour(body.substr(3, body.size() - 4))) r.trueColour = true;
  }
}

// One escape sequence at the front of `s`: the bytes it takes as an answer,
// 0 when it is not complete yet, or -1 when it is no answer.
long takeSequence(std::string_view s, TermReplies& r) {
  if (s.size() < 2) return 0;
  const char kind = s[1];
  if (kind == '[') {
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
    if (i == s.size()) return s.size() > kMaxReply ? -1 : 0;
    if (s[i] < 0x40 || s[i] > 0x7E) return -1;
    return takeCsi(s.substr(2, i - 2), s[i], r) ? static_cast<long>(i + 1) : -1;
  }
  if (kind == '_' || kind == 'P' || kind == ']') {  // APC, DCS, OSC: up to ST (OSC: or BEL)
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] == kBel && kind == ']') {
        takeString(kind, s.substr(2, i - 2), r);
        return static_cast<long>(i + 1);
      }
      if (s[i] == kEsc) {
        if (i + 1 == s.size()) return 0;
        if (s[i + 1] != '\\') return -1;
        takeString(kind, s.substr(2, i - 2), r);
        return static_cast<long>(i + 2);
      }
    }
    return s.size() > kMaxReply ? -1 : 0;
  }
  return -1;
}

}  // namespace

const char* termGraphicsName(TermGraphics graphics) {
  switch (graphics) {
    case TermGraphics::Kitty:
      return "kitty";
    case TermGraphics::Sixel:
      return "sixel";
    case TermGraphics::Iterm:
      return "iterm";
    case TermGraphics::Cells:
      break;
  }
  return "cells";
}

TermHints termHintsFrom(const std::function<const char*(const char*)>& getenv) {
  const auto is = [&](const char* name, std::string_view value) {
    const char* v = getenv(name);
    return v && std::string_view(v) == value;
  };
  const auto starts = [&](const char* name, std::string_view prefix) {
    const char* v = getenv(name);
    return v && std::string_view(v).starts_with(prefix);
  };
  TermHints h;
  h.multiplexer =
      getenv("TMUX") || getenv("STY") || starts("TERM", "tmux") || starts("TERM", "screen");
  h.linuxConsole = is("TERM", "linux");
  h.itermLike = is("TERM_PROGRAM", "iTerm.app") || is("LC_TERMINAL", "iTerm2") ||
                is("TERM_PROGRAM", "WezTerm");
  h.graphicsLikely = h.itermLike || getenv("KITTY_WINDOW_ID") || is("TERM", "xterm-kitty") ||
                     starts("TERM", "foot") || starts("TERM", "mlterm") || is("TERM", "wezterm") ||
                     is("TERM_PROGRAM", "ghostty");
  return h;
}

std::string termQueries(const TermHints& hints, bool throughTmux) {
  if (throughTmux) {
    std::string q;
    for (const char* query : {kKittyQuery, kPrivateRegistersQuery, kCellQuery, kDeviceAttributes})
      termTmuxWrap(query, q);
    return q;
  }
  std::string q;
  if (hints.linuxConsole) return kDeviceAttributes;  // it prints the rest as text
  // tmux keeps an APC it does not know as the pane's title.
  if (!hints.multiplexer) q += kKittyQuery;
  if (hints.itermLike) q += kItermCellQuery;
  q += kTrueColourQuery;
  q += kPrivateRegistersQuery;
  q += kAreaQuery;
  q += kCellQuery;
  q += kDeviceAttributes;
  return q;
}

std::string termSixelQueries(bool throughTmux) {
  std::string q;
  for (const char* query : {kSixelRegistersQuery, kSixelSizeQuery, kDeviceAttributes})
    throughTmux ? termTmuxWrap(query, q) : void(q += query);
  return q;
}

std::string termCellQueries(const TermHints& hints) {
  if (hints.linuxConsole) return kDeviceAttributes;
  return std::string(kTrueColourQuery) + kCellQuery + kDeviceAttributes;
}

std::chrono::milliseconds termAnswerBound(const TermHints& hints) {
  return std::chrono::milliseconds(hints.graphicsLikely ? 1000 : 250);
}

std::size_t termParseReplies(std::string_view input, bool final, TermReplies& replies,
                             std::string& typed) {
  std::size_t i = 0;
  while (i < input.size() && !replies.answered) {
    if (input[i] != kEsc) {
      typed += input[i++];
      continue;
    }
    const long used = takeSequence(input.substr(i), replies);
    if (used > 0) {
      i += static_cast<std::size_t>(used);
    } else if (used == 0 && !final) {
      break;
    } else {
      typed += input[i++];  // no answer: the Escape is a key, and so is what follows it
    }
  }
  // After the device attributes nothing more answers: the rest was typed.
  if (replies.answered) {
    typed.append(input.substr(i));
    i = input.size();
  }
  return i;
}

TermReplies termAskTerminal(int in, int out, std::string_view queries,
                            std::chrono::milliseconds bound, std::string& typed) {
  TermReplies replies;
  for (std::size_t sent = 0; sent < queries.size();) {
    const ssize_t n = write(out, queries.data() + sent, queries.size() - sent);
    if (n > 0)
      sent += static_cast<std::size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      return replies;  // no terminal to ask
  }
  const auto deadline = Clock::now() + bound;
  std::string pending;
  while (!replies.answered) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{in, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buffer[512];
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    pending.erase(0, termParseReplies(pending, false, replies, typed));
  }
  pending.erase(0, termParseReplies(pending, false, replies, typed));
  // What is left is a sequence cut short: the rest of an answer comes later;
  // a lone Escape is a key.
  if (pending.size() == 1)
    typed += pending;
  else
    replies.cut = pending;
  return replies;
}

bool termTrueColour(const std::function<const char*(const char*)>& getenv,
                    const TermReplies& replies) {
  const auto value = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v ? v : "";
  };
  const std::string_view colorterm = value("COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit") return true;
  if (replies.trueColour) return true;
  const std::string_view term = value("TERM");
  if (term.ends_with("-direct")) return true;
  // Inside tmux or screen the rest names the terminal outside, not the one
  // that draws the pane.
  if (getenv("TMUX") || getenv("STY") || term.starts_with("tmux") || term.starts_with("screen"))
    return false;
  for (const std::string_view name : {"xterm-kitty", "xterm-ghostty", "wezterm", "contour"})
    if (term == name) return true;
  for (const std::string_view prefix : {"alacritty", "foot", "mlterm", "iterm"})
    if (term.starts_with(prefix)) return true;
  const std::string_view program = value("TERM_PROGRAM");
  for (const std::string_view name : {"iTerm.app", "WezTerm", "vscode", "ghostty"})
    if (program == name) return true;
  if (value("LC_TERMINAL") == "iTerm2") return true;
  if (getenv("KITTY_WINDOW_ID") || getenv("WT_SESSION") || getenv("KONSOLE_VERSION")) return true;
  // VTE (GNOME Terminal and its kin) has taken 24-bit colour since 0.36.
  int vte = 0;
  const std::string_view vteVersion = value("VTE_VERSION");
  std::from_chars(vteVersion.data(), vteVersion.data() + vteVersion.size(), vte);
  return vte >= 3600;
}

TermGraphics termChooseGraphics(const TermReplies& r, bool pngAvailable) {
  if (!r.answered) return TermGraphics::Cells;
  if (r.kitty) return TermGraphics::Kitty;
  if (r.iterm && pngAvailable) return TermGraphics::Iterm;
  // Each DAC entry its own register: fewer than 256 cannot show the screen.
  if (r.sixel && (r.colourRegisters == 0 || r.colourRegisters >= 256)) return TermGraphics::Sixel;
  return TermGraphics::Cells;
}
