// Pacing: the schedule of the machine's frame starts at the frame rate asked
// for, and the schedules of a host's presents.
#include "machine/pacing.h"

#include <algorithm>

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

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A present that takes longer than this waited for the refresh.
constexpr milliseconds kWaited{1};
// Slack for the machine's sleeps waking a little late.
constexpr milliseconds kMargin{2};

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

RefreshSchedule refreshSchedule(int refreshHz, int machineFps, bool vsync, Clock::time_point now) {
  RefreshSchedule s;
  s.period = seconds(1.0 / std::max(refreshHz, 1));
  if (vsync) {
    // One of the machine's frames (a key test falls in every such stretch),
    // but always less than a refresh, so that a present never waits for two.
    const Clock::duration frame = machineFps > 0 ? seconds(1.0 / machineFps) : Clock::duration{};
    s.lead = std::min<Clock::duration>(frame + kMargin, s.period - milliseconds(1));
  }
  s.next = now;
  return s;
}

bool refreshDue(const RefreshSchedule& s, Clock::time_point now) {
  return now + s.lead >= s.next;
}

void refreshPresented(RefreshSchedule& s, Clock::time_point start, Clock::time_point end) {
  if (s.lead > Clock::duration{} && end - start >= kWaited) {
    // It returned just after a refresh. A driver whose wait only imitates
    // one may return early; the rhythm still holds presents to the rate.
    s.next = std::max(end, s.next) + s.period;
    return;
  }
  // Keep the rhythm, so that a program a little faster than the refresh
  // still gets every refresh; after a pause start counting afresh.
  s.next += s.period;
  if (s.next < start) s.next = start + s.period;
}

PresentLimit::PresentLimit(int hz) : period_(seconds(1.0 / hz)) {}

void PresentLimit::presented(Clock::time_point now) {
  next_ = std::max(next_ + period_, now);
}
