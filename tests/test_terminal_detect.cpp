// Asking the terminal what it shows: the answers of real terminals parsed,
// and the whole exchange against a fake terminal on a pty that answers as
// kitty, as xterm started as a VT340, as a terminal without graphics, and not
// at all.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "hosts/terminal/detect.h"
#include "hosts/terminal/graphics.h"
#include "hosts/terminal/keys.h"

namespace {

using namespace std::chrono_literals;

// What each terminal answered to the host's questions, recorded from xterm
// 379 and kitty 0.26.5 under Xvfb; the others as their makers document them.
constexpr char kKitty[] = "\x1b_Gi=31;OK\x1b\\\x1b[4;396;639t\x1b[6;18;9t\x1b[?1070;0$y\x1b[?62;c";
constexpr char kXtermVt340[] =
    "\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?1070;1$y\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kXtermVt340Registers16[] =
    "\x1b[?1;0;16S\x1b[?2;0;480;312S\x1b[?1070;1$y\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kXtermVt420[] =
    "\x1b[?1;3S\x1b[?2;3S\x1b[?1070;1$y\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr char kIterm[] = "\x1b]1337;ReportCellSize=17.0;8.0;2.0\x1b\\\x1b[?62;4c";
constexpr char kTmux[] = "\x1b[?1;2c";
constexpr char kVt132[] = "\x1b[?4;6c";  // 4 is its class, not sixel
constexpr char kKittyRefusing[] = "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c";

TEST(TermDetect, AnswersOfRealTerminalsChooseTheirPictures) {
  struct Case {
    const char* what;
    const char* answers;
    TermGraphics expected;
  };
  const Case cases[] = {
      {"kitty", kKitty, TermGraphics::Kitty},
      {"xterm -ti vt340, 256 registers", kXtermVt340, TermGraphics::Sixel},
      {"xterm -ti vt340, 16 registers", kXtermVt340Registers16, TermGraphics::Cells},
      {"xterm as it starts", kXtermVt420, TermGraphics::Cells},
      {"iTerm2", kIterm, TermGraphics::Iterm},
      {"tmux", kTmux, TermGraphics::Cells},
      {"a VT132", kVt132, TermGraphics::Cells},
      {"kitty's query refused", kKittyRefusing, TermGraphics::Cells},
      {"nothing", "", TermGraphics::Cells},
  };
  for (const Case& c : cases) {
    TermReplies replies;
    std::string typed;
    termParseReplies(c.answers, true, replies, typed);
    EXPECT_EQ(termChooseGraphics(replies, true), c.expected) << c.what;
    EXPECT_EQ(typed, "") << c.what;
    EXPECT_EQ(replies.answered, *c.answers != 0) << c.what;
  }
  // Without PNG files iTerm2 shows sixel.
  TermReplies iterm;
  std::string typed;
  termParseReplies(kIterm, true, iterm, typed);
  EXPECT_EQ(termChooseGraphics(iterm, false), TermGraphics::Sixel);
}

TEST(TermDetect, WhatTheAnswersSay) {
  TermReplies kitty, xterm, iterm;
  std::string typed;
  termParseReplies(kKitty, true, kitty, typed);
  termParseReplies(kXtermVt340, true, xterm, typed);
  termParseReplies(kIterm, true, iterm, typed);
  EXPECT_EQ(kitty.cellWidth, 9);
  EXPECT_EQ(kitty.cellHeight, 18);
  EXPECT_EQ(kitty.areaWidth, 639);
  EXPECT_EQ(kitty.areaHeight, 396);
  EXPECT_EQ(kitty.privateRegisters, 0);
  EXPECT_EQ(xterm.colourRegisters, 256);
  EXPECT_EQ(xterm.sixelWidth, 480);
  EXPECT_EQ(xterm.sixelHeight, 312);
  EXPECT_EQ(xterm.privateRegisters, 1);
  EXPECT_EQ(iterm.cellWidth, 16);  // points times the screen's scale
  EXPECT_EQ(iterm.cellHeight, 34);
}

// Keys typed while the answers come are keys, in order; answers cut across
// reads are taken whole, whatever the cut.
TEST(TermDetect, TypedKeysAreKeptAndAnswersMayComeInPieces) {
  const std::string stream =
      std::string("a\x1b[A") + kKitty + "";  // DA last: what follows it is typed
  const std::string after = "q\x1b[B";
  for (std::size_t piece : {1, 2, 3, 7, 1000}) {
    TermReplies replies;
    std::string typed, pending;
    const std::string all = stream + after;
    for (std::size_t i = 0; i < all.size(); i += piece) {
      pending += all.substr(i, piece);
      pending.erase(0, termParseReplies(pending, false, replies, typed));
    }
    termParseReplies(pending, true, replies, typed);
    EXPECT_TRUE(replies.kitty) << piece;
    EXPECT_EQ(typed, "a\x1b[Aq\x1b[B") << piece;
  }
  // A lone Escape at the end is a key once nothing more is coming.
  TermReplies replies;
  std::string typed;
  EXPECT_EQ(termParseReplies("\x1b", false, replies, typed), 0u);
  termParseReplies("\x1b", true, replies, typed);
  EXPECT_EQ(typed, "\x1b");
}

TEST(TermDetect, HintsSayWhichQuestionsAreSafe) {
  const auto hintsOf = [](std::map<std::string, std::string> env) {
    return termHintsFrom([env](const char* name) -> const char* {
      const auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  };
  const std::string plain = termQueries(hintsOf({{"TERM", "xterm-256color"}}));
  EXPECT_TRUE(plain.starts_with("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"));
  EXPECT_TRUE(plain.ends_with("\x1b[c"));
  EXPECT_EQ(plain.find("1337"), std::string::npos);
  // Sixel's own questions come apart, only where sixel may be there: kitty
  // logs each as a parse error.
  EXPECT_EQ(plain.find("S"), std::string::npos);
  EXPECT_EQ(termSixelQueries(), "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c");
  // tmux would keep the unknown APC as the pane's title.
  EXPECT_EQ(
      termQueries(hintsOf({{"TERM", "tmux-256color"}, {"TMUX", "socket,1,0"}})).find("\x1b_G"),
      std::string::npos);
  EXPECT_EQ(termQueries(hintsOf({{"TERM", "screen"}})).find("\x1b_G"), std::string::npos);
  // The Linux console prints what it does not know.
  EXPECT_EQ(termQueries(hintsOf({{"TERM", "linux"}})), "\x1b[c");
  EXPECT_NE(termQueries(hintsOf({{"TERM_PROGRAM", "iTerm.app"}})).find("\x1b]1337;ReportCellSize"),
            std::string::npos);
  EXPECT_GT(termAnswerBound(hintsOf({{"TERM", "xterm-kitty"}})),
            termAnswerBound(hintsOf({{"TERM", "xterm"}})));
}

// Answers that come after the wait was over reach the key decoder: they are
// no keys.
TEST(TermDetect, LateAnswersGiveNoKeys) {
  for (const char* late : {kKitty, kXtermVt340, kXtermVt420, kIterm, kTmux, kKittyRefusing}) {
    std::vector<TermKey> keys;
    const std::string input = late;
    EXPECT_EQ(termDecodeKeys(input, false, keys), input.size()) << late;
    EXPECT_TRUE(keys.empty()) << late << ": " << keys.size() << " keys";
  }
  // Alt+P, Alt+_ and Alt+] typed are still Escape and the key, once the
  // timeout says nothing more is coming, or another sequence follows.
  for (const char* alt : {"\x1bP", "\x1b_", "\x1b]"}) {
    std::vector<TermKey> keys;
    EXPECT_EQ(termDecodeKeys(alt, false, keys), 0u);
    EXPECT_EQ(termDecodeKeys(alt, true, keys), 2u);
    ASSERT_EQ(keys.size(), 2u) << alt;
    EXPECT_EQ(keys[0].code, 27);
    EXPECT_EQ(keys[1].code, static_cast<std::uint8_t>(alt[1]));
  }
  std::vector<TermKey> keys;
  termDecodeKeys("\x1bPx\x1b[A", false, keys);
  ASSERT_EQ(keys.size(), 4u);  // Escape, P, x, Up
  EXPECT_EQ(keys[3].kind, TermKey::Kind::Scan);
}

// Sizes beyond any terminal's are taken as the largest there can be, so that
// the products of the layout stay in range (the sanitizer build would see an
// overflow) and nothing is converted from infinity.
TEST(TermDetect, HugeSizesAreClamped) {
  struct Case {
    const char* answer;
    int TermReplies::*field;
    int expected;
  };
  const Case cases[] = {
      {"\x1b[6;2147483647;2147483647t", &TermReplies::cellWidth, kTermMaxCellPixels},
      {"\x1b[6;2147483647;2147483647t", &TermReplies::cellHeight, kTermMaxCellPixels},
      {"\x1b[4;2147483647;99999999999t", &TermReplies::areaHeight, kTermMaxAreaPixels},
      {"\x1b[?2;0;2147483647;2147483647S", &TermReplies::sixelWidth, kTermMaxAreaPixels},
      {"\x1b]1337;ReportCellSize=1e300;1e300;1e300\x1b\\", &TermReplies::cellWidth,
       kTermMaxCellPixels},
      {"\x1b]1337;ReportCellSize=1e400;8;1\x1b\\", &TermReplies::cellHeight, 0},  // no number
      {"\x1b]1337;ReportCellSize=nan;8;1\x1b\\", &TermReplies::cellHeight, 0},
  };
  for (const Case& c : cases) {
    TermReplies replies;
    std::string typed;
    termParseReplies(std::string(c.answer) + kTmux, true, replies, typed);
    EXPECT_EQ(replies.*c.field, c.expected) << c.answer + 1;
    EXPECT_EQ(typed, "") << c.answer + 1;
    // The picture laid out in a terminal of the most cells there can be.
    const TermPixelArea area = termPixelArea(65535, 65535, 0, 0, replies);
    const TermImageTerminal t = termImageTerminal(TermGraphics::Sixel, replies, area);
    const TermImageLayout layout = termLayoutImage(Monitor::Vga, 0xE3, area);
    EXPECT_GE(layout.scale, 0) << c.answer + 1;
    EXPECT_GE(t.maxWidth, 0) << c.answer + 1;
  }
}

// 24-bit colour: where COLORTERM says so, where the terminal kept a 24-bit
// colour it was asked back, or where the environment names a terminal that
// takes it; not for the terminal outside tmux, whose colours tmux redraws.
TEST(TermDetect, OneRuleForTrueColour) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* answers;
    bool expected;
  };
  const char* keeps = "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1c";  // colons, colour space empty
  const char* keepsToo = "\x1bP1$r48;2;1;2;3m\x1b\\\x1b[?64;1c";  // semicolons
  const char* palette = "\x1bP1$r0;48;5;16m\x1b\\\x1b[?64;1c";    // mapped to its palette
  const char* refuses = "\x1bP0$r\x1b\\\x1b[?64;1c";              // not a request it knows
  const Case cases[] = {
      {{{"COLORTERM", "truecolor"}}, "", true},
      {{{"COLORTERM", "24bit"}, {"TMUX", "s,1,0"}}, "", true},
      {{{"TERM", "xterm-256color"}}, "", false},
      {{{"TERM", "xterm-256color"}}, keeps, true},
      {{{"TERM", "xterm-256color"}}, keepsToo, true},
      {{{"TERM", "xterm-256color"}}, palette, false},
      {{{"TERM", "xterm-256color"}}, refuses, false},
      {{{"TERM", "xterm-direct"}}, "", true},
      {{{"TERM", "xterm-kitty"}}, "", true},
      {{{"TERM", "foot"}}, "", true},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7003"}}, "", true},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "3405"}}, "", false},
      {{{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, "", true},  // crosses ssh
      {{{"TERM", "tmux-256color"}, {"TMUX", "s,1,0"}, {"KITTY_WINDOW_ID", "1"}}, "", false},
      {{{"TERM", "screen"}, {"TERM_PROGRAM", "WezTerm"}}, "", false},
  };
  for (const Case& c : cases) {
    TermReplies replies;
    std::string typed;
    termParseReplies(c.answers, true, replies, typed);
    EXPECT_EQ(typed, "");
    const auto getenv = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    std::string what = c.answers + std::string(" in");
    for (const auto& [name, value] : c.env) what += " " + name + "=" + value;
    EXPECT_EQ(termTrueColour(getenv, replies), c.expected) << what;
  }
  // Cells alone ask the colour and the cell's size, nothing of pictures.
  const std::string cells = termCellQueries({});
  EXPECT_NE(cells.find("\x1bP$qm"), std::string::npos);
  EXPECT_NE(cells.find("\x1b[16t"), std::string::npos);
  EXPECT_EQ(cells.find("\x1b_G"), std::string::npos);
  EXPECT_EQ(cells.find("S"), std::string::npos);
  EXPECT_TRUE(cells.ends_with("\x1b[c"));
  EXPECT_EQ(termCellQueries({.linuxConsole = true}), "\x1b[c");
}

// ---- The exchange on a pty ---------------------------------------------------

// A terminal of the test's own: the far side of a pty, raw, answering the
// device attributes (and what came before them) with `answers`, cut into
// pieces of `piece` bytes, after `delay`.
class FakeTerminal {
 public:
  FakeTerminal(std::string answers, std::chrono::milliseconds delay, std::size_t piece = 4096,
               std::chrono::milliseconds between = 1ms)
      : answers_(std::move(answers)) {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this, delay, piece, between] {
      // Everything the program asks, up to the device attributes.
      while (asked_.find("\x1b[c") == std::string::npos) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return;
        char buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        asked_.append(buffer, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(delay);
      for (std::size_t i = 0; i < answers_.size(); i += piece) {
        const std::string part = answers_.substr(i, piece);
        if (write(master_, part.data(), part.size()) < 0) return;
        std::this_thread::sleep_for(between);
      }
    });
  }
  ~FakeTerminal() {
    if (thread_.joinable()) thread_.join();
    close(slave_);
    close(master_);
  }
  int program() const { return slave_; }
  int master() const { return master_; }
  void join() { thread_.join(); }
  const std::string& asked() const { return asked_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string answers_, asked_;
  std::thread thread_;
};

TEST(TermDetect, FakeTerminalsOnAPty) {
  struct Case {
    const char* what;
    std::string answers;
    std::size_t piece;
    TermGraphics expected;
    bool answered;
  };
  const Case cases[] = {
      {"kitty", kKitty, 4096, TermGraphics::Kitty, true},
      {"kitty, a byte at a time", kKitty, 1, TermGraphics::Kitty, true},
      {"xterm as a VT340", kXtermVt340, 5, TermGraphics::Sixel, true},
      {"a terminal without graphics", kXtermVt420, 4096, TermGraphics::Cells, true},
      {"a terminal that answers nothing", "", 4096, TermGraphics::Cells, false},
  };
  const TermHints hints{};
  const std::string queries = termQueries(hints);
  for (const Case& c : cases) {
    FakeTerminal terminal(c.answers, 5ms, c.piece);
    std::string typed;
    // A terminal that answers is given a bound it cannot reach however busy
    // the machine, so that only its answer can end the wait.
    const std::chrono::milliseconds bound = c.answered ? 60s : 300ms;
    const auto start = std::chrono::steady_clock::now();
    const TermReplies replies =
        termAskTerminal(terminal.program(), terminal.program(), queries, bound, typed);
    const auto took = std::chrono::steady_clock::now() - start;
    terminal.join();
    EXPECT_EQ(termChooseGraphics(replies, true), c.expected) << c.what;
    EXPECT_EQ(replies.answered, c.answered) << c.what;
    EXPECT_EQ(typed, "") << c.what;
    // The terminal was asked exactly the questions, once.
    EXPECT_EQ(terminal.asked(), queries) << c.what;
    // A terminal that answers ends the wait with its answer, long before its
    // bound; one that does not, with the bound, and not much after it.
    if (!c.answered) {
      EXPECT_GE(took, bound) << c.what;
    }
    EXPECT_LT(took, 5s) << c.what;
    // Nothing of the answers is left behind for the keys.
    pollfd p{terminal.program(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << c.what;
  }
}

// A key pressed while the terminal answers reaches the program after all.
TEST(TermDetect, KeyTypedDuringTheQuestionsIsKept) {
  FakeTerminal terminal(std::string("x") + kXtermVt340 + "y", 0ms);
  std::string typed;
  const TermReplies replies =
      termAskTerminal(terminal.program(), terminal.program(), termQueries({}), 1s, typed);
  terminal.join();
  EXPECT_TRUE(replies.sixel);
  // The answer ends with the device attributes; "y" may come with it or after.
  std::string rest(typed);
  pollfd p{terminal.program(), POLLIN, 0};
  while (poll(&p, 1, 100) > 0) {
    char c;
    if (read(terminal.program(), &c, 1) != 1) break;
    rest += c;
  }
  EXPECT_EQ(rest, "xy");
}

// The device attributes in two pieces, the second after the wait is over:
// the first piece is no keys but the start of an answer still arriving, and
// a lone Escape at the end is still the key.
TEST(TermDetect, AnAnswerCutByTheWaitIsNoKeys) {
  const std::string answer = kXtermVt420;
  const std::size_t piece = answer.size() - 5;  // "...;28c" cut in the device attributes
  FakeTerminal terminal(answer, 50ms, piece, 400ms);
  std::string typed;
  const TermReplies replies =
      termAskTerminal(terminal.program(), terminal.program(), termQueries({}), 200ms, typed);
  terminal.join();
  EXPECT_EQ(typed, "");
  EXPECT_FALSE(replies.answered);
  EXPECT_TRUE(replies.cut.starts_with("\x1b[?64;")) << replies.cut.substr(1);
  // Its rest completes it, and what follows is typed.
  char rest[16];
  const ssize_t n = read(terminal.program(), rest, sizeof rest);
  ASSERT_EQ(n, 5);
  TermReplies late;
  std::string keys;
  termParseReplies(replies.cut + std::string(rest, 5) + "x", false, late, keys);
  EXPECT_TRUE(late.answered);
  EXPECT_EQ(keys, "x");

  FakeTerminal escape("\x1b", 0ms);
  std::string typedEscape;
  const TermReplies none =
      termAskTerminal(escape.program(), escape.program(), termQueries({}), 100ms, typedEscape);
  EXPECT_EQ(typedEscape, "\x1b");
  EXPECT_EQ(none.cut, "");
}

}  // namespace
