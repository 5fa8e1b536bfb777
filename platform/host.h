// What shows the emulated machine to a person: a window, a terminal, or
// nothing at all. A host reads the adapter's state and writes nothing into the
// machine but key codes and the quit request (platform/keyboard.h).
#pragma once

#include <chrono>
#include <thread>

#include "platform/vga.h"

class Host {
 public:
  virtual ~Host() = default;

  // The BIOS has just set a mode: 0x13 is the picture coming up (a window
  // opens), 3 is the text console coming back (the window closes).
  virtual void modeSet(const VgaAdapter& vga) = 0;

  // The Miscellaneous Output register was written: the monitor sees new sync
  // polarities and may resize its picture.
  virtual void syncChanged(const VgaAdapter&) {}

  // Called whenever the program tests for a key or waits for one, so never in
  // the middle of a frame's copy. Shows the picture if a refresh is due, and
  // turns pending input into key codes. When `waitMs` > 0 and no input is
  // pending, it may block up to that long for some.
  virtual void service(const VgaAdapter& vga, int waitMs) = 0;

  // The machine's pacing: hold the program back until `until`. A host that
  // must hand control back to what runs it while it waits (a browser page,
  // which has no threads to block) sleeps through its own means instead.
  virtual void sleepUntil(std::chrono::steady_clock::time_point until) {
    std::this_thread::sleep_until(until);
  }
};
