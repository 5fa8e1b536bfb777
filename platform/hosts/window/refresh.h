// When the window presents: in step with the display's refresh where the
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
#pragma once

#include <chrono>

struct RefreshSchedule {
  using Clock = std::chrono::steady_clock;
  Clock::duration period{};  // the display's refresh period
  Clock::duration lead{};    // how long before a refresh a present may start; 0 without vsync
  Clock::time_point next{};  // the coming refresh, as far as it is known
};

// `refreshHz`: the display's rate; `machineFps`: the machine's (0: uncapped).
RefreshSchedule refreshSchedule(int refreshHz, int machineFps, bool vsync,
                                RefreshSchedule::Clock::time_point now);

// Whether a present started now would show on the coming refresh.
bool refreshDue(const RefreshSchedule& s, RefreshSchedule::Clock::time_point now);

// A present ran from `start` to `end`.
void refreshPresented(RefreshSchedule& s, RefreshSchedule::Clock::time_point start,
                      RefreshSchedule::Clock::time_point end);
