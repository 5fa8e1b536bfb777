// The window's present schedule: presents due with the display's refresh, never
// holding the machine back.
#include "hosts/window/refresh.h"

#include <algorithm>

namespace {

using Clock = RefreshSchedule::Clock;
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
