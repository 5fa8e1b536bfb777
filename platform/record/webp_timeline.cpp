// The animated WebP's frame durations, in any build: the rule is tested even
// where libwebp is missing.
#include <algorithm>
#include <cmath>

#include "record/webp.h"

bool WebpTimeline::offer(double seconds, long& durationOfPrevious) {
  if (!started_) {
    started_ = true;
    origin_ = lastKeptSeconds_ = seconds;
    lastKeptMs_ = 0;
    durationOfPrevious = -1;
    return true;
  }
  // Kept by the real time since the last kept frame; durations as differences
  // of rounded times since the start, so that rounding never adds up.
  if ((seconds - lastKeptSeconds_) * 1000 < kWebpMinFrameMs - 1e-6) return false;
  const long now = std::lround((seconds - origin_) * 1000);
  durationOfPrevious = std::max<long>(kWebpMinFrameMs, now - lastKeptMs_);
  lastKeptMs_ = now;
  lastKeptSeconds_ = seconds;
  return true;
}

long WebpTimeline::finalDuration(double seconds) const {
  const long now = std::lround((seconds - origin_) * 1000);
  return std::max<long>(kWebpMinFrameMs, now - lastKeptMs_);
}
