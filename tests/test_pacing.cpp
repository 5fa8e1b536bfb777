// The machine's speed and clock: frame slots kept through the host, the
// display's rate followed, the host told, and the clock a recording keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/pacing.h"
#include "machine/script.h"
#include "platform/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits by recording what it was asked, as a browser page hands control back
// instead of blocking.
class SleepingHost : public Host {
 public:
  std::vector<Clock::time_point> sleeps;
  void modeSet(const VgaAdapter&) override {}
  void frameEnded(const VgaAdapter&) override {}
  void waitForKey(const VgaAdapter&, int) override {}
  void sleepUntil(Clock::time_point until) override { sleeps.push_back(until); }
};

TEST(Pacing, SleepsThroughTheHostOneFrameSlotApart) {
  machineReset();
  SleepingHost host;
  machineAttach(&host);
  machineSetFps(50);
  for (int i = 0; i < 5; ++i) kbhit();  // the first test starts the count
  machineReset();
  ASSERT_EQ(host.sleeps.size(), 4u);
  for (std::size_t i = 1; i < host.sleeps.size(); ++i)
    EXPECT_EQ(host.sleeps[i] - host.sleeps[i - 1], std::chrono::milliseconds(20));
}

// --fps display: the machine asks the host for its display's rate at the mode
// set and at each frame's end, and follows it; a host that knows none, or a
// run that did not ask, keeps the speed it was given.
TEST(Pacing, FpsFromDisplayFollowsTheRateTheHostReports) {
  struct ReportingHost : SleepingHost {
    int hz = 0;
    int displayRefreshHz() const override { return hz; }
  };
  struct Case {
    bool fromDisplay;
    int atModeSet, later;  // the rates reported then
    int fpsAfterModeSet, fpsLater;
  } const cases[] = {
      {true, 60, 144, 60, 144},  // followed, and followed to another display
      {true, 0, 0, 70, 70},      // none reported: the speed given stays
      {true, 0, 50, 70, 50},     // known only later
      {false, 60, 144, 70, 70},  // not asked for
  };
  for (const Case& c : cases) {
    machineReset();
    ReportingHost host;
    machineAttach(&host);
    machineSetFps(70);
    machineSetFpsFromDisplay(c.fromDisplay);
    host.hz = c.atModeSet;
    int10h(0x0013);
    EXPECT_EQ(machineFps(), c.fpsAfterModeSet) << c.atModeSet << " Hz at the mode set";
    host.hz = c.later;
    kbhit();
    EXPECT_EQ(machineFps(), c.fpsLater) << c.later << " Hz later";
  }
  machineReset();
}

// The host is told the machine's speed when it is attached and at each change
// (--fps display's included), so that it never has to ask back.
TEST(Pacing, TheHostIsToldTheSpeedAtAttachAndAtEachChange) {
  struct TellingHost : SleepingHost {
    std::vector<int> told;
    int hz = 0;
    void speedSet(int fps) override { told.push_back(fps); }
    int displayRefreshHz() const override { return hz; }
  };
  machineReset();
  machineSetFps(70);
  TellingHost host;
  machineAttach(&host);
  machineSetFps(0);
  machineSetFpsFromDisplay(true);
  host.hz = 144;
  kbhit();
  machineReset();
  EXPECT_EQ(host.told, (std::vector<int>{70, 0, 144}));
}

// Each frame's hand-off carries the machine's verdict on the screen: the count
// a host goes by moves for a frame that changed it, and only then.
TEST(Pacing, EachFrameHandsOnTheVerdictOnTheScreen) {
  struct WatchingHost : SleepingHost {
    std::vector<std::uint64_t> seen;
    void frameEnded(const VgaAdapter& vga) override { seen.push_back(vga.screenChanges); }
  };
  machineReset();
  WatchingHost host;
  machineAttach(&host);
  int10h(0x0013);
  kbhit();
  kbhit();  // nothing drawn
  pcVideoMemory[5] ^= 1;
  kbhit();
  outportb(kVgaDacWriteIndexPort, 3);
  for (int i = 0; i < 3; ++i) outportb(kVgaDacDataPort, 9);
  // A wait for the retrace ends a frame too.
  while (inportb(kVgaInputStatusPort) & 8) {
  }
  while (!(inportb(kVgaInputStatusPort) & 8)) {
  }
  machineReset();
  ASSERT_EQ(host.seen.size(), 4u);
  const std::uint64_t first = host.seen[0];
  EXPECT_EQ(host.seen, (std::vector<std::uint64_t>{first, first, first + 1, first + 2}));
}

// The schedule itself, on a clock the test moves.
TEST(FramePacer, SlotsOnePeriodApartMadeUpWhenLateAndRestartedWhenFarBehind) {
  using std::chrono::milliseconds;
  FramePacer pacer;
  pacer.setFps(50);  // 20 ms a frame
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  struct Step {
    int nowMs;    // when the frame is done
    int untilMs;  // when the program may go on; -1: at once
  } const steps[] = {
      {0, -1},    // the first frame starts the count
      {5, 20},    // early: held to its slot
      {20, 40},   // on time
      {55, 60},   // 15 ms late: the next slot stays where it was
      {61, 80},   // and the one after
      {250, -1},  // far behind (over four periods): counting starts afresh
      {251, 270},
  };
  for (const Step& s : steps) {
    const Clock::time_point until = pacer.frameDone(t0 + milliseconds(s.nowMs));
    if (s.untilMs < 0)
      EXPECT_EQ(until, Clock::time_point{}) << "at " << s.nowMs << " ms";
    else
      EXPECT_EQ(until, t0 + milliseconds(s.untilMs)) << "at " << s.nowMs << " ms";
  }
  pacer.setFps(0);  // the cap lifted: never a wait
  for (int ms : {300, 300, 301})
    EXPECT_EQ(pacer.frameDone(t0 + milliseconds(ms)), Clock::time_point{});
}

// Notes the time of every frame; fails from frame `failAt` on.
class ClockSink : public FrameSink {
 public:
  explicit ClockSink(std::size_t failAt = SIZE_MAX) : failAt_(failAt) {}
  bool capture(const VgaAdapter&, double seconds, bool) override {
    times.push_back(seconds);
    return times.size() <= failAt_;
  }
  std::vector<double> times;

 private:
  std::size_t failAt_;
};

TEST(MachineClock, FramesAtTheMachinesSpeedAndTheScriptedPictureHeld) {
  // --fps 0 lifts the cap but keeps the clock at the mode's 70 frames a second.
  for (const int fps : {0, 35, 100}) {
    SCOPED_TRACE(fps);
    const double period = 1.0 / (fps ? fps : 70);
    machineReset();
    ClockSink sink;
    machineSetRecorder(&sink);
    machineSetFps(fps);
    machineSetScript(3);
    getch();  // the picture, answered by the script
    int tests = 0;
    while (!kbhit()) ++tests;
    getch();
    EXPECT_EQ(tests, 3);
    const double h = kScriptedWaitSeconds;
    const std::vector<double> expected = {
        0, h, h + period, h + 2 * period, h + 3 * period, h + 4 * period};
    ASSERT_EQ(sink.times.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_NEAR(sink.times[k], expected[k], 1e-9) << k;
    EXPECT_NEAR(machineSeconds(), h + 4 * period, 1e-9);  // the last frame's slot
  }
  machineReset();
}

TEST(MachineClock, AFrameTheRecorderCannotKeepEndsTheRun) {
  machineReset();
  ClockSink sink(3);
  machineSetRecorder(&sink);
  machineSetScript(1000);
  getch();
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(kbhit(), 1);  // the fourth frame failed: the program is told to leave
  EXPECT_TRUE(keyboardQuitRequested());
  machineReset();
}

}  // namespace
