// The emulated PC as one value: the adapter, the keyboard, the clock and its
// pacing, and what is attached to it (the host that shows it, the recorder,
// a key source), as a board holds its chips. platform/pc.h's functions and
// machine/machine.h's are thin calls on the one machine. The machine's own
// sources alone include this header (it is on no layer's list).
#pragma once

#include <memory>
#include <string>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/pacing.h"
#include "machine/vga.h"

// The machine's clock: whole frames since `base` at the current speed, so that
// frame k is at exactly k / fps, plus what came before (a speed change starts
// a new stretch).
struct MachineClock {
  static constexpr int kUncappedFps = 70;  // the mode's refresh rate
  double base = 0;
  long frames = 0;
  double seconds(int fps) const {
    return base + static_cast<double>(frames) / (fps > 0 ? fps : kUncappedFps);
  }
};

struct Machine {
  Machine();  // powered on: the adapter over pcVideoMemory, zeroed, nothing attached

  VgaAdapter adapter;
  VgaSnapshot screen;  // the screen as last noted: the one verdict a frame on its changes
  VgaPortWatch portWatch = nullptr;
  Keyboard keyboard;

  FramePacer pacer;  // the machine's speed: when the next frame may begin
  MachineClock clock;
  bool fpsFromDisplay = false;    // --fps display: the speed follows the host's display
  bool waitedForRetrace = false;  // a wait for the retrace ended this frame already

  Host* host = nullptr;
  FrameSink* recorder = nullptr;
  KeySource* keySource = nullptr;
  std::unique_ptr<KeySource> ownKeySource;  // the scripted keyboard, when the machine made it

  std::string programName = "rotozoom";
};

// The one machine, powered on at first use.
Machine& theMachine();
