// The emulated machine's speed: when the next frame may begin. A pure
// schedule, with the time given, so tests can drive it.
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
