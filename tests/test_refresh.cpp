// The hosts' present schedules: the window's against a simulated display
// and the machine's pacing, in simulated time (the machine keeps its speed,
// and every refresh shows a frame); the terminal's limit on its own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "machine/pacing.h"

namespace {

using Clock = RefreshSchedule::Clock;
using std::chrono::nanoseconds;

struct Outcome {
  long frames = 0;
  long presents = 0;
  long refreshesShown = 0;  // refreshes that brought a frame not shown before
  long refreshes = 0;
  nanoseconds worstLag{};  // how far the machine ever was behind its schedule
  nanoseconds held{};      // time spent in presents
};

// One simulated second. The machine's frame j is due at j frame periods (its
// pacing keeps an absolute schedule) and tests for a key then, or as soon as
// the last present has returned. An uncapped machine tests every 30 µs. A
// display with vsync returns from a present at its next refresh; one without
// returns after 0.2 ms.
Outcome simulate(int machineFps, int refreshHz, bool vsync) {
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  const nanoseconds frame{machineFps > 0 ? 1'000'000'000 / machineFps : 30'000};
  const nanoseconds period{1'000'000'000 / refreshHz};
  const nanoseconds phase = period * 37 / 100;  // the display's refreshes are not ours to place
  const Clock::time_point end = t0 + std::chrono::seconds(1);
  auto refreshAfter = [&](Clock::time_point t) {
    return (t - t0 - phase) / period + 1;  // the index of the first refresh after t
  };

  Outcome o;
  RefreshSchedule s = refreshSchedule(refreshHz, machineFps, vsync, t0);
  Clock::time_point now = t0;
  long lastShown = -1;
  for (long j = 0;; ++j) {
    const Clock::time_point due = t0 + j * frame;
    now = std::max(now, due);
    if (now >= end) break;
    o.worstLag = std::max(o.worstLag, nanoseconds(now - due));
    ++o.frames;
    if (!refreshDue(s, now)) continue;
    const Clock::time_point start = now;
    const long refresh = refreshAfter(start);
    now = vsync ? t0 + phase + refresh * period : start + nanoseconds(200'000);
    ++o.presents;
    o.held += now - start;
    if (refresh != lastShown) ++o.refreshesShown;
    lastShown = refresh;
    refreshPresented(s, start, now);
  }
  o.refreshes = refreshAfter(end) - refreshAfter(t0);
  return o;
}

TEST(RefreshSchedule, WithVsyncTheMachineKeepsItsSpeedAndEveryRefreshShowsAFrame) {
  struct Case {
    int fps, hz;
  } const cases[] = {{70, 60}, {60, 60}, {70, 70}, {70, 144}, {30, 60}, {144, 60}, {70, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << " fps on " << c.hz << " Hz");
    const Outcome o = simulate(c.fps, c.hz, true);
    EXPECT_GE(o.frames, c.fps) << "the machine was held back";
    // Less than a refresh behind: well inside what the machine's pacing makes up at once.
    EXPECT_LT(o.worstLag, nanoseconds(1'000'000'000 / c.hz));
    // A refresh with no new frame to show is one only when the machine is the slower.
    EXPECT_GE(o.refreshesShown, std::min(c.fps, c.hz) - 1);
    EXPECT_EQ(o.presents, o.refreshesShown) << "two presents for one refresh";
  }
}

TEST(RefreshSchedule, AnUncappedMachineWaitsLittleAndADisplayWithoutVsyncIsNotFlooded) {
  const Outcome uncapped = simulate(0, 60, true);
  EXPECT_GE(uncapped.refreshesShown, uncapped.refreshes - 1);
  EXPECT_LT(uncapped.held, std::chrono::milliseconds(150)) << "of the second spent waiting";
  for (const int fps : {0, 70, 200}) {
    const Outcome o = simulate(fps, 60, false);
    EXPECT_LE(o.presents, 61) << fps << " fps";
    EXPECT_GE(o.presents, std::min(fps > 0 ? fps : 60, 60) - 1) << fps << " fps";
  }
}

}  // namespace

// A host on its own clock presents at most so many times a second, a present
// due half a period early, and a late one does not push the later ones back.
TEST(PresentLimit, DueHalfAPeriodEarlyAndNeverMoreThanTheRate) {
  using std::chrono::milliseconds;
  const Clock::time_point t0{};
  PresentLimit limit(50);  // 20 ms apart
  limit.restart(t0);
  struct Step {
    int atMs;
    bool due;
  } const steps[] = {
      {0, true},    // the first at once; the next at 20
      {9, false},   // more than half a period early
      {10, true},   // half a period early; the next at 40
      {29, false},  //
      {95, true},   // late: the next is not pushed back a period, due from 85
      {84, false},  // (a clock that moved back) too early still
      {85, true},   //
  };
  for (const Step& s : steps) {
    const Clock::time_point now = t0 + milliseconds(s.atMs);
    EXPECT_EQ(limit.due(now), s.due) << "at " << s.atMs << " ms";
    if (limit.due(now)) limit.presented(now);
  }
}
