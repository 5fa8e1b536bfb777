// The real program in a terminal that shows pixels: the test is the terminal
// (a pty with a size in pixels) and answers the program's questions as
// kitty, as iTerm2 and as xterm started as a VT340 do. Every picture in what
// the program writes is decoded and must be a frame the machine showed,
// recorded beside it, through the DAC at six bits, scaled by the factor the
// size calls for, centred; and the run must end with the picture deleted and
// the terminal given back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_run.h"
#include "record/png.h"
#include "terminal_pictures.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kVgaScreenBytes);
  VgaDacEntry dac[256];
};

// A recorded frame scaled as the host must: `scale` across and down (the
// demonstration sets the 480-line code: square pixels).
std::vector<std::uint8_t> scaled(const Frame& f, int scale) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kVgaWidth) * scale * kVgaHeight * scale);
  for (int y = 0; y < kVgaHeight * scale; ++y)
    for (int x = 0; x < kVgaWidth * scale; ++x)
      out[static_cast<std::size_t>(y) * kVgaWidth * scale + x] =
          f.pixels[(y / scale) * kVgaWidth + x / scale];
  return out;
}

class TerminalStream : public ShippedPictureFolder {
 protected:
  int terminal = -1, program = -1;

  void SetUp() override {
    ShippedPictureFolder::SetUp();
    fs::create_directories(dir / "frames");
  }
  void TearDown() override {
    if (program >= 0) close(program);
    if (terminal >= 0) close(terminal);
    ShippedPictureFolder::TearDown();
  }

  // The answers in pieces, each sent that long after the device attributes
  // were asked.
  using Answers = std::vector<std::pair<std::chrono::milliseconds, std::string>>;

  // Runs the program on a pty of cols x rows cells of 8 x 16 pixels, and
  // answers its questions with `answers`; returns everything it wrote.
  std::string runIn(int cols, int rows, const std::string& answers, std::vector<std::string> env,
                    std::vector<std::string> args, int& status) {
    return runIn(cols, rows, Answers{{std::chrono::milliseconds(0), answers}}, std::move(env),
                 std::move(args), status);
  }
  std::string runIn(int cols, int rows, const Answers& answers, std::vector<std::string> env,
                    std::vector<std::string> args, int& status) {
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols),
                       static_cast<unsigned short>(cols * 8),
                       static_cast<unsigned short>(rows * 16)};
    EXPECT_EQ(openpty(&terminal, &program, nullptr, nullptr, &size), 0);
    if (std::none_of(env.begin(), env.end(), [](auto& v) { return v.starts_with("COLORTERM="); }))
      env.push_back("COLORTERM=truecolor");
    std::string seen;
    args.insert(args.end(), {"--frames", "40", "--record", "frames/%04d.png"});
    const ProgramRun r = runProgram(ROTOZOOM_BINARY, args, dir,
                                    {.whileRunning = [&](pid_t) { seen = answer(answers); },
                                     .noDisplay = true,
                                     .terminal = program,
                                     .env = env});
    status = r.status;
    return seen;
  }

  // Reads what the program writes until it ends, and answers: the pieces
  // after the first device attributes asked, all of them at once after each
  // later one (the second round, sixel's questions).
  std::string answer(const Answers& answers) {
    using Clock = std::chrono::steady_clock;
    close(std::exchange(program, -1));
    std::string seen;
    std::optional<Clock::time_point> asked;
    std::size_t sent = 0, looked = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      for (; asked && sent < answers.size() && Clock::now() >= *asked + answers[sent].first;
           ++sent) {
        const std::string& piece = answers[sent].second;
        EXPECT_EQ(write(terminal, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      }
      pollfd in{terminal, POLLIN, 0};
      if (poll(&in, 1, 10) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;  // the program's side closed: it ended
      seen.append(buffer, static_cast<std::size_t>(n));
      // The device attributes asked in what came since: the first round's
      // answers start their clock, a later round's go at once.
      for (std::size_t at; (at = seen.find("\x1b[c", looked)) != std::string::npos;
           looked = at + 1) {
        if (!asked) {
          asked = Clock::now();
          continue;
        }
        for (const auto& [after, piece] : answers)
          EXPECT_EQ(write(terminal, piece.data(), piece.size()),
                    static_cast<ssize_t>(piece.size()));
      }
      looked = std::max(looked, seen.size() - std::min<std::size_t>(seen.size(), 2));
    }
    return seen;
  }

  std::vector<Frame> recorded() {
    std::vector<Frame> frames;
    for (int i = 0;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%04d.png", i);
      if (!fs::exists(dir / "frames" / name)) break;
      Frame f;
      std::string error;
      EXPECT_TRUE(readIndexedPng((dir / "frames" / name).string(), f.pixels.data(), f.dac, error))
          << error;
      frames.push_back(std::move(f));
    }
    return frames;
  }

  // Each shown picture is a recorded frame, in the order they were recorded;
  // returns how many matched.
  int matchInOrder(const std::vector<pictures::Picture>& shown, int scale, bool eightBits) {
    const std::vector<Frame> frames = recorded();
    EXPECT_GE(frames.size(), 40u);
    std::size_t next = 0;
    int matched = 0;
    for (const pictures::Picture& p : shown) {
      std::string why = "no frame left";
      for (std::size_t k = next; k < frames.size(); ++k) {
        const auto want = scaled(frames[k], scale);
        why = pictures::differenceFrom(p, want.data(), kVgaWidth * scale, kVgaHeight * scale,
                                       frames[k].dac, eightBits);
        if (why.empty()) {
          next = k;  // the same frame may come twice (after a resize, say)
          ++matched;
          break;
        }
      }
      EXPECT_EQ(why, "") << "picture " << matched << " of " << shown.size();
      if (!why.empty()) break;
    }
    return matched;
  }
};

constexpr char kKittyAnswers[] =
    "\x1b_Gi=31;OK\x1b\\\x1b[4;400;800t\x1b[6;16;8t\x1b[?1070;0$y\x1b[?62;c";
constexpr char kXtermAnswers[] =
    "\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?1070;1$y\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kItermAnswers[] = "\x1b]1337;ReportCellSize=16.0;8.0;1.0\x1b\\\x1b[?62;4c";

// 100 x 30 cells of 8 x 16: 800 x 480 pixels, the picture twice its size.
TEST_F(TerminalStream, KittyPicturesAreTheFramesExactly) {
  int status = -1;
  const std::string out = runIn(100, 30, kKittyAnswers, {"TERM=xterm-kitty"}, {}, status);
  EXPECT_EQ(status, 0);
  std::vector<pictures::KittyPicture> shown;
  std::string error;
  bool cut = false;  // the frame in flight when the run ended
  ASSERT_TRUE(pictures::decodeKitty(out, shown, error, &cut)) << error;
  ASSERT_GE(shown.size(), 2u);
  std::vector<pictures::Picture> p;
  for (const auto& k : shown) {
    p.push_back(k.picture);
    EXPECT_EQ(k.keys.at("i"), "1");
    // Centred: (800 - 640) / 2 = 80 pixels, 10 cells; (480 - 400) / 2 = 40, 2.5 rows.
    EXPECT_EQ(k.picture.col, 10);
    EXPECT_EQ(k.picture.row, 3);
  }
  EXPECT_EQ(matchInOrder(p, 2, true), static_cast<int>(p.size()));
  // Given back: a picture cut short given up, the picture deleted, then the
  // screen as it was.
  const std::string deleted = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
  EXPECT_TRUE(out.ends_with(deleted + kLeaveScreen));
  // The frame in flight finished first: no picture cut short, and no ending
  // of one (a stray string terminator, an empty chunk) for kitty to complain of.
  EXPECT_FALSE(cut);
  EXPECT_EQ(out.find("\x1b_Gm=0,q=2;\x1b\\"), std::string::npos);
}

TEST_F(TerminalStream, ItermImagesAreTheFramesExactly) {
  int status = -1;
  const std::string out = runIn(100, 30, kItermAnswers, {"TERM_PROGRAM=iTerm.app"}, {}, status);
  EXPECT_EQ(status, 0);
  std::vector<pictures::ItermPicture> shown;
  std::string error;
  bool cut = false;
  ASSERT_TRUE(pictures::decodeIterm(out, shown, error, &cut)) << error;
  ASSERT_GE(shown.size(), 2u);
  std::vector<pictures::Picture> p;
  for (const auto& i : shown) {
    p.push_back(i.picture);
    // A row kept free below: 800 x 464 pixels.
    EXPECT_EQ(i.picture.col, 10);
    EXPECT_EQ(i.picture.row, 2);
  }
  EXPECT_EQ(matchInOrder(p, 2, true), static_cast<int>(p.size()));
  EXPECT_TRUE(out.ends_with(std::string("\x1b[2J") + kLeaveScreen));
  EXPECT_FALSE(cut);  // the frame in flight finished first
}

TEST_F(TerminalStream, SixelPicturesAreTheFramesAtSixBits) {
  if (!pictures::sixelDecoderFound()) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
  int status = -1;
  const std::string out = runIn(100, 30, kXtermAnswers, {"TERM=xterm"}, {}, status);
  EXPECT_EQ(status, 0);
  const auto sixels = pictures::sixelsIn(out);
  ASSERT_GE(sixels.size(), 2u);
  // Shared registers: sent once whole, then only what changes; each picture
  // is decoded with the registers as the terminal holds them by then.
  EXPECT_NE(out.find("\x1b[?1070l"), std::string::npos);
  std::vector<pictures::Picture> p;
  std::map<int, std::string> held;
  // The last may be the frame in flight when the run ended, cut short, which
  // nothing in a sixel's bytes tells from a whole one: it is not compared.
  for (const auto& s : sixels) {
    if (&s == &sixels.back()) break;
    pictures::Picture decoded;
    std::string error;
    ASSERT_TRUE(
        pictures::decodeSixel(pictures::withHeldRegisters(s.text, held), dir, decoded, error))
        << error;
    p.push_back(decoded);
    EXPECT_EQ(s.col, 10);
    EXPECT_EQ(s.row, 2);
  }
  EXPECT_EQ(held.size(), 256u);
  EXPECT_EQ(matchInOrder(p, 2, false), static_cast<int>(p.size()));
  // Given back: the pictures erased, the registers private again.
  EXPECT_TRUE(out.ends_with(std::string("\x1b[?1070h\x1b[2J") + kLeaveScreen));
}

// The device attributes in two pieces, the second after the wait is over:
// neither is keys (which would start the animation and end the run), and the
// run goes on to its last frame.
TEST_F(TerminalStream, AnAnswerCutByTheWaitIsNoKeys) {
  using namespace std::chrono_literals;
  int status = -1;
  const std::string out =
      runIn(100, 30, Answers{{150ms, "\x1b[?64;1;2;6;9"}, {400ms, ";15;16;17;18;21;22;28c"}},
            {"TERM=xterm"}, {}, status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(recorded().size(), 40u);
}

// Cells in 24-bit colour where the terminal keeps a 24-bit colour it is asked
// back, else in 256 colours, whatever COLORTERM (unset here) and --terminal say.
TEST_F(TerminalStream, CellsAreInTheColoursTheTerminalKeeps) {
  struct Case {
    const char* what;
    const char* answers;
    std::vector<std::string> args;
    bool trueColour;
  };
  const Case cases[] = {
      {"keeps 24-bit, cells named",
       "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1c",
       {"--terminal", "cells"},
       true},
      {"keeps 24-bit, asked", "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1c", {}, true},
      {"its palette, cells named",
       "\x1bP1$r0;48;5;16m\x1b\\\x1b[?64;1c",
       {"--terminal", "cells"},
       false},
      {"its palette, --display terminal",
       "\x1bP1$r0;48;5;16m\x1b\\\x1b[?64;1c",
       {"--display", "terminal"},
       false},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out =
        runIn(100, 30, c.answers, {"TERM=xterm-256color", "COLORTERM="}, c.args, status);
    close(std::exchange(terminal, -1));
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_NE(out.find("\x1bP$qm"), std::string::npos) << c.what << ": not asked";
    if (!c.args.empty() && c.args[1] == "cells") {  // nothing asked of pictures
      EXPECT_EQ(out.find("\x1b_G"), std::string::npos) << c.what;
    }
    // The cells' upper pixels, in the foreground (the question sets a background).
    EXPECT_EQ(out.find("\x1b[38;2;") != std::string::npos, c.trueColour) << c.what;
    EXPECT_EQ(out.find("\x1b[38;5;") != std::string::npos, !c.trueColour) << c.what;
  }
}

// A terminal of no size (a pty nobody sized) gets the note, whole, not an
// empty screen.
TEST_F(TerminalStream, NoSizeGetsTheWholeNote) {
  int status = -1;
  const std::string out = runIn(0, 0, "\x1b[?64;1c", {"TERM=xterm"}, {}, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("terminal 0 x 0: the picture needs 40 x 12"), std::string::npos);
}

}  // namespace
