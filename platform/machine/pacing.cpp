// The machine's speed: the schedule of frame starts at the frame rate asked for.
#include "machine/pacing.h"

void FramePacer::setFps(int fps) {
  fps_ = fps;
  next_ = {};
}

FramePacer::Clock::time_point FramePacer::frameDone(Clock::time_point now) {
  if (fps_ <= 0) return {};
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
  if (next_ == Clock::time_point{} || now > next_ + 4 * period) {
    next_ = now + period;
    return {};
  }
  const Clock::time_point until = next_;
  next_ += period;
  return until;
}
