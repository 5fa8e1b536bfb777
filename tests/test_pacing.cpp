#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits by recording what it was asked, as a browser page hands control back
// instead of blocking.
class SleepingHost : public Host {
 public:
  std::vector<Clock::time_point> sleeps;
  void modeSet(const VgaAdapter&) override {}
  void service(const VgaAdapter&, int) override {}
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

}  // namespace
