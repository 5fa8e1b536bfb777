// Pacing, all of it in one place: the emulated machine's speed (when the
// next frame may begin, FramePacer) and when a host presents what it shows
// (with the display's refresh, RefreshSchedule; at most so many times a
// second, PresentLimit). Pure schedules, with the time given, so tests can
// drive them. Waiting out the machine's schedule is the host's
// (Host::sleepUntil), since a page cannot block.
#pragma once

#include <chrono>

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Frames per second; 0 lifts the cap. The schedule starts afresh.
  void setFps(int fps);
  int fps() const { return fps_; }

  // A frame is done at `now`: the time to hold the program back until, or
  // Clock::time_point{} when it need not wait. Slots follow one another one
  // period apart, so a frame that ends late is made up by the next ones; a run
  // that falls four periods behind (a slow host, a debugger) starts counting
  // afresh instead of racing to catch up.
  Clock::time_point frameDone(Clock::time_point now);

 private:
  int fps_ = 0;
  Clock::time_point next_{};
};

// When a window presents: in step with the display's refresh where the
// driver waits for it (vsync), without ever holding the emulated machine back.
//
// The window is served only from the machine's key tests, one per frame. A
// present that waits for the refresh returns just after it, which tells the
// display's phase; the next present then starts at the first key test within
// `lead` of the coming refresh, so it waits less than one of the machine's
// frames and never misses a refresh. The machine's pacing keeps an absolute
// schedule and makes up the short wait at once: a 70 Hz machine on a 60 Hz
// display still runs at 70 and each refresh shows the newest frame. Where
// presents do not wait, they keep the display's rhythm on the clock alone.
struct RefreshSchedule {
  using Clock = std::chrono::steady_clock;
  Clock::duration period{};  // the display's refresh period
  Clock::duration lead{};    // how long before a refresh a present may start; 0 without vsync
  Clock::time_point next{};  // the coming refresh, as far as it is known
};

// `refreshHz`: the display's rate; `machineFps`: the machine's (0: uncapped),
// as the machine last told the host (Host::speedSet).
RefreshSchedule refreshSchedule(int refreshHz, int machineFps, bool vsync,
                                RefreshSchedule::Clock::time_point now);

// Whether a present started now would show on the coming refresh.
bool refreshDue(const RefreshSchedule& s, RefreshSchedule::Clock::time_point now);

// A present ran from `start` to `end`.
void refreshPresented(RefreshSchedule& s, RefreshSchedule::Clock::time_point start,
                      RefreshSchedule::Clock::time_point end);

// At most `hz` presents a second, for a host that draws on its own clock (a
// terminal). A present is due half a period early: the program's own pacing
// wakes a little late, or a little less late, each frame, and no frame
// should fall between. A late present does not push the later ones back;
// over any stretch of time there are still no more than `hz` a second.
class PresentLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PresentLimit(int hz);
  void restart(Clock::time_point now) { next_ = now; }
  bool due(Clock::time_point now) const { return now >= next_ - period_ / 2; }
  void presented(Clock::time_point now);

 private:
  Clock::duration period_;
  Clock::time_point next_{};
};
