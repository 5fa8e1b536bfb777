// The emulated PC: the adapter model, the keyboard, the glue behind pc.h, and
// this, the interface of what shows the machine to a person: a window, a
// terminal, or nothing at all. The data go one way, program -> ports, BIOS call
// and video memory -> adapter model -> host -> pixels: a host reads the
// adapter's state when it presents and writes nothing into the machine but key
// codes and the quit request (machine/keyboard.h). What else the machine
// learns of a host it asks for (the display's rate, a failure), and the host
// only answers.
#pragma once

#include <chrono>
#include <string>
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

  // A frame has ended (a key test or a wait for the retrace), so never in
  // the middle of a frame's copy: presents the screen if a refresh is due and
  // turns pending input into key codes. Returns without waiting.
  virtual void frameEnded(const VgaAdapter& vga) = 0;

  // The program waits for a key and none is queued: presents the screen if
  // it is due, turns pending input into key codes, and when there is none may
  // block up to `ms` milliseconds for some. Called again until a code comes.
  virtual void waitForKey(const VgaAdapter& vga, int ms) = 0;

  // The machine's speed, in frames per second (0: uncapped): told when the
  // host is attached and whenever it changes, so a host that presents in
  // step with it (the window) need not ask back.
  virtual void speedSet(int fps) { (void)fps; }

  // Whether the host shows the screen at all: the machine decides whether it
  // changed (VgaAdapter::screenChanges) only for a host that does, or a recorder.
  virtual bool showsScreen() const { return true; }

  // The refresh rate of the display the picture is on, in hertz; 0 where
  // there is none or it is not known. With --fps display the machine runs at
  // it, and follows it when it changes (machine/machine.h).
  virtual int displayRefreshHz() const { return 0; }

  // Why the host could not go on, once it could not; empty until then. A host
  // that fails mid-run gives the user's screen back as it was, asks the
  // program to quit (keyboardRequestQuit) and goes on doing nothing; power-off
  // reports this and ends the run with status 1, as for a recording that
  // could not be written.
  virtual std::string failure() const { return {}; }

  // The machine's pacing (machine/pacing.h): hold the program back until `until`. A host that
  // must hand control back to what runs it while it waits (a browser page,
  // which has no threads to block) sleeps through its own means instead.
  virtual void sleepUntil(std::chrono::steady_clock::time_point until) {
    std::this_thread::sleep_until(until);
  }
};
