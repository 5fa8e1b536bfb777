// The glue between the program's view of the PC (platform/pc.h) and what sits
// around it: the adapter model, the keyboard, the host that shows them, the
// speed of the emulated machine and the recorder.
#pragma once

#include <cstdint>

#include "platform/machine/vga.h"

class Host;

// Receives every frame the screen shows (see machineSetRecorder).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // `seconds` on the machine's clock (machineSeconds). `onlyIfChanged`: skip
  // the frame when pixels and DAC equal the last one taken. False when the
  // frame could not be kept: the machine then asks the program to quit.
  virtual bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) = 0;
};

void machineAttach(Host* host);  // null: nothing shows, and a wait with no key queued ends at once
Host* machineHost();

// Frames per second the emulated machine runs at: each key test waits for the
// next frame slot. 0 lifts the cap.
void machineSetFps(int fps);
int machineFps();

// A scripted keyboard for runs without a person (negative: none): the first
// wait is answered at once, the key test answers "no" `frames` times and then
// "yes", and the final wait is answered at once.
void machineSetScript(long frames);

// The emulated machine's clock, in seconds: every key test is one frame of
// 1/fps seconds (1/70 when the cap is lifted), a wait for a person's key lasts
// as long as it really does, and a wait the script answers counts as
// kScriptedWaitSeconds, so that a recording shows the picture that long.
double machineSeconds();
inline constexpr double kScriptedWaitSeconds = 2.0;

void machineSetRecorder(FrameSink* sink);

// Back to power-on: no host, no pacing, no script, no recorder, adapter and
// keyboard reset (for tests).
void machineReset();
