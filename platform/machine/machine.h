// The glue between the program's view of the PC (platform/pc.h) and what sits
// around it: the adapter model, the keyboard, the host that shows them, the
// speed of the emulated machine and the recorder.
#pragma once

#include <cstdint>

#include "machine/vga.h"

class Host;
class Keyboard;

// Receives the screen at every frame's end: the recorded frames (see machineSetRecorder).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // `seconds` on the machine's clock (machineSeconds). `onlyIfChanged`: skip
  // the frame when pixels and DAC equal the last one taken. False when the
  // frame could not be kept: the machine then asks the program to quit.
  virtual bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) = 0;
};

void machineAttach(Host* host);  // null: nothing shows, and a wait with no key queued ends at once

// Frames per second the emulated machine runs at: each frame's end waits for
// the next frame slot (machine/pacing.h). 0 lifts the cap.
void machineSetFps(int fps);
int machineFps();
// The frames per second of the machine's clock: machineFps(), or the mode's
// 70 when the cap is lifted.
int machineClockFps();

// With `on`, the machine runs at the refresh rate the host reports for its
// display (Host::displayRefreshHz) whenever it reports one, from the next
// mode set or frame end on, and follows it when it changes; where the host
// reports none the speed stays as machineSetFps set it.
void machineSetFpsFromDisplay(bool on);

// An input source beside the host that types keys of its own (the scripted
// keyboard, machine/script.h) on the machine's keyboard, which it is handed.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // A frame has ended (a key test, or a wait for the retrace).
  virtual void frameEnded(Keyboard& keys) = 0;
  // The program waits for a key and none is queued: true if it typed one,
  // with how long the wait lasts on the machine's clock.
  virtual bool answerWait(Keyboard& keys, double& waitSeconds) = 0;
};
void machineSetKeySource(KeySource* source);  // null: none
// The machine's own scripted keyboard (machine/script.h), which the machine
// keeps (negative: none), for tests and power-on.
void machineSetScript(long frames);

// The emulated machine's clock, in seconds: every frame (a key test, or a wait
// for the retrace) is 1/fps seconds (1/70 when the cap is lifted), a wait for a
// person's key lasts as long as it really does, and a wait a key source
// answers as long as it says.
double machineSeconds();

void machineSetRecorder(FrameSink* sink);

// The name messages from the machine start with: the program's own file name
// (power-on sets it from argv[0]), "rotozoom" until then.
void machineSetProgramName(const char* argv0);
const char* machineProgramName();

// Back to power-on: no host, no pacing, no key source, no recorder, adapter and
// keyboard reset (for tests).
void machineReset();

// The machine's own adapter, over pcVideoMemory (machine.cpp owns it):
// read-only for everyone but its handlers, and reading it changes nothing.
const VgaAdapter& vgaState();

// The machine's adapter back to power-on. Tests call it to start from a known machine.
void vgaReset();

// The machine's verdict on whether its screen changed brought up to date, as
// it is before each frame's hand-off to the host and the recorder. For tests
// that hand its adapter to a host themselves.
void machineNoteScreen();

// A probe on the machine's I/O bus: called after every port write, in order,
// with the port and the byte as the program sent it (before the DAC drops bits
// 6 and 7). Tests use it to see each upload as it happens; nullptr removes it.
using VgaPortWatch = void (*)(std::uint16_t port, std::uint8_t value);
void vgaWatchPorts(VgaPortWatch watch);
