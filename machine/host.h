// The emulated PC: the adapter model, the keyboard, the glue behind pc.h, and
// this, the interface of what shows the machine to a person: a window, a
// terminal, or nothing at all. The data go one way, program -> ports, BIOS call
// and video memory -> adapter model -> host -> pixels: a host reads the
// adapter's state when it presents and writes nothing into the machine but key
// codes and the quit request (machine/keyboard.h).
#pragma once

#include <chrono>
#include <thread>

#include "machine/vga.h"

class Host {
 public:
  virtual ~Host() = default;

  // The BIOS has just set a mode: 0x13 is the picture coming up (a window
  // opens), 3 is the text console coming back (the window closes). Called
  // synchronously, inside the mode set: when the program's int10h returns,
  // the terminal has been given back, so what the program prints next lands
  // on the user's screen, not inside the picture.
  virtual void modeSet(const VgaAdapter& vga) = 0;

  // Called at the end of every frame (a key test or a wait for the retrace)
  // and while the program waits for a key, so never in the middle of a
  // frame's copy. Shows the picture if a refresh is due, and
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
