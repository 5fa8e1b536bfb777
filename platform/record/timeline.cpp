// The GIF delays for frames shown at given times.
#include <algorithm>
#include <cmath>

#include "record/recorder.h"

namespace {

constexpr int kMinGifDelay = 2;  // browsers slow anything shorter down to a tenth

}  // namespace

bool GifTimeline::offer(double seconds, int& delayOfPrevious) {
  if (!started_) {
    started_ = true;
    origin_ = seconds;
    lastKeptSeconds_ = seconds;
    lastKept_ = 0;
    delayOfPrevious = -1;
    return true;
  }
  // Keep a frame by the real time since the last kept one; give delays as
  // differences of rounded times since the start, so that rounding never adds up.
  if ((seconds - lastKeptSeconds_) * 100 < kMinGifDelay - 1e-6) return false;
  const long now = std::lround((seconds - origin_) * 100);
  delayOfPrevious = static_cast<int>(std::max<long>(kMinGifDelay, now - lastKept_));
  lastKept_ = now;
  lastKeptSeconds_ = seconds;
  return true;
}

int GifTimeline::finalDelay(double seconds) const {
  const long now = std::lround((seconds - origin_) * 100);
  return static_cast<int>(std::max<long>(kMinGifDelay, now - lastKept_));
}
