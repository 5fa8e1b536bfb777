// The recording's progress line as a terminal shows it: what it says, and
// that it fits one row of the terminal, however long the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "machine/machine.h"
#include "machine/script.h"
#include "platform/pc.h"
#include "start/progress.h"

namespace {

std::size_t charactersIn(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(Progress, CountsFramesUpToTheTotalOrTheSeconds) {
  EXPECT_EQ(recordingProgressCount(5, 10, 0.1), "frame 5 of 10");
  EXPECT_EQ(recordingProgressCount(12, 10, 0.2), "frame 10 of 10");
  EXPECT_EQ(recordingProgressCount(300, -1, 12.46), "12.5 s");
}

// A run of --frames N as the demonstration has it (the picture held until a
// key, then a key test before each frame) and as the gallery's (each frame
// drawn, then the retrace waited for): the count never runs ahead of the
// frames drawn and recorded, the hold is none of them, and it ends at N.
TEST(Progress, CountsTheFramesDrawnAndEndsAtTheTotal) {
  constexpr long kFrames = 10;
  struct Kept : FrameSink {
    bool capture(const VgaAdapter&, double, bool) override { return true; }
  } kept;
  for (const bool demonstration : {true, false}) {
    SCOPED_TRACE(demonstration ? "the demonstration" : "a program paced by the retrace");
    machineReset();
    RecordingProgress progress(kept, "run.gif", kFrames, false);
    machineSetRecorder(&progress);
    machineSetFps(0);
    machineSetScript(kFrames);
    long drawn = 0;
    if (demonstration) {
      getch();  // the picture
      EXPECT_EQ(progress.frames(), 0);
      for (; !kbhit(); ++drawn) EXPECT_LE(progress.frames(), drawn);
      EXPECT_EQ(drawn, kFrames);
    } else {
      for (;;) {
        ++drawn;
        while (inportb(0x3DA) & 8) {
        }
        while (!(inportb(0x3DA) & 8)) {
        }
        EXPECT_LE(progress.frames(), drawn);
        if (kbhit()) break;
      }
    }
    getch();  // the key that ended it
    EXPECT_EQ(progress.frames(), kFrames);
    machineSetRecorder(nullptr);
    machineSetScript(-1);
  }
  machineReset();
}

TEST(Progress, ALineFitsARowOfTheTerminalAndKeepsItsCount) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz.gif";
  std::string accented;  // two bytes a letter
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";
  accented += ".gif";
  const struct {
    std::string target;
    std::size_t columns;
    std::string want;  // empty: only as wide as the row allows
  } kCases[] = {
      {"run.gif", 0, "rotozoom: recording \"run.gif\": frame 3 of 10"},
      {"run.gif", 80, "rotozoom: recording \"run.gif\": frame 3 of 10"},
      {"/dev/stdout", 80, "rotozoom: recording to standard output: frame 3 of 10"},
      {letters, 0, "rotozoom: recording \"" + letters + "\": frame 3 of 10"},
      {letters, 68, "rotozoom: recording \"" + letters + "\": frame 3 of 10"},  // 67 wide
      {letters, 67, "rotozoom: recording \"abcdefghijklm...rstuvwxyz.gif\": frame 3 of 10"},
      {letters, 60, "rotozoom: recording \"abcdefghi...uvwxyz.gif\": frame 3 of 10"},
      {accented, 60, ""},
      {letters, 12, "rotozoom: r"},  // narrower than the words around the name
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target + " in " + std::to_string(c.columns) + " columns");
    const std::string line =
        recordingProgressLine("rotozoom", c.target, "frame 3 of 10", c.columns);
    if (!c.want.empty()) {
      EXPECT_EQ(line, c.want);
    }
    if (c.columns > 0) {
      EXPECT_LT(charactersIn(line), c.columns) << line;
    }
    if (c.columns >= 60 && c.target.ends_with(".gif")) {
      EXPECT_TRUE(line.ends_with(".gif\": frame 3 of 10")) << line;
    }
    // No letter split: every lead byte has its continuation.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) == 0xC3) {
        EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '\xA9') << line;
      }
    }
  }
}

}  // namespace
