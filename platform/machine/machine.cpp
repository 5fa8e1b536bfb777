// The machine's glue: pc.h's ports, BIOS call and keyboard on the adapter model,
// the host, the pacing and the recorder, all of it state of the one Machine.
#include "machine/machine.h"

#include <chrono>
#include <string>
#include <thread>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/script.h"
#include "platform/pc.h"
#include "system.h"

alignas(64) std::uint8_t pcVideoMemory[kVgaMemoryBytes];

Machine::Machine() {
  vgaPowerOn(adapter, pcVideoMemory);
}

namespace {

Machine machine;

using Clock = std::chrono::steady_clock;

// The one verdict a frame on whether the screen changed, for every host and
// the recorder (VgaAdapter::screenChanges), taken only where one may look.
void noteScreen(Machine& m) {
  if (m.recorder || (m.host && m.host->showsScreen())) vgaNoteScreen(m.adapter, m.screen);
}

// Holds the program back to the emulated machine's speed, through the host
// where there is one (a page cannot block).
void pace(Machine& m) {
  const Clock::time_point until = m.pacer.frameDone(Clock::now());
  if (until == Clock::time_point{}) return;
  if (m.host)
    m.host->sleepUntil(until);
  else
    std::this_thread::sleep_until(until);
}

// --fps display: the speed follows the rate the host reports.
void followDisplayRate(Machine& m) {
  if (!m.fpsFromDisplay || !m.host) return;
  const int hz = m.host->displayRefreshHz();
  if (hz > 0 && hz != m.pacer.fps()) machineSetFps(hz);
}

// A frame the recorder cannot keep ends the run the ordinary way: the program
// sees a key and leaves, and power-off reports why.
void record(Machine& m, bool onlyIfChanged) {
  if (m.recorder && !m.recorder->capture(m.adapter, machineSeconds(), onlyIfChanged))
    m.keyboard.requestQuit();
}

// The end of one frame of the emulated machine: held to its speed, recorded,
// and shown, with the host's input turned into key codes.
void endFrame(Machine& m) {
  pace(m);
  noteScreen(m);
  record(m, false);
  ++m.clock.frames;
  if (m.host) {
    m.host->frameEnded(m.adapter);
    followDisplayRate(m);
  }
  if (m.keySource) m.keySource->frameEnded(m.keyboard);
}

}  // namespace

Machine& theMachine() {
  return machine;
}

void machineAttach(Host* h) {
  machine.host = h;
  if (h) h->speedSet(machine.pacer.fps());
}
void machineSetFps(int f) {
  machine.clock.base = machineSeconds();
  machine.clock.frames = 0;
  machine.pacer.setFps(f);
  if (machine.host) machine.host->speedSet(f);
}
void machineSetFpsFromDisplay(bool on) {
  machine.fpsFromDisplay = on;
}
int machineFps() {
  return machine.pacer.fps();
}
int machineClockFps() {
  const int fps = machine.pacer.fps();
  return fps > 0 ? fps : MachineClock::kUncappedFps;
}

void machineSetProgramName(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const std::string path = argv0;
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!base.empty()) machine.programName = base;
}
const char* machineProgramName() {
  return machine.programName.c_str();
}

void machineSetKeySource(KeySource* source) {
  machine.keySource = source;
}
void machineSetScript(long frames) {
  machine.keySource = nullptr;
  machine.ownKeySource.reset();
  if (frames < 0) return;
  machine.ownKeySource = std::make_unique<ScriptedKeyboard>(frames);
  machine.keySource = machine.ownKeySource.get();
}
void machineSetRecorder(FrameSink* sink) {
  machine.recorder = sink;
}
double machineSeconds() {
  return machine.clock.seconds(machine.pacer.fps());
}

void machineReset() {
  const std::string name = machine.programName;
  const VgaAdapter counts = machine.adapter;
  machine = Machine{};
  machine.programName = name;
  machine.adapter.screenChanges = counts.screenChanges;
  machine.adapter.dacChanges = counts.dacChanges;
  keyboardReset();
}

const VgaAdapter& vgaState() {
  return machine.adapter;
}
void vgaReset() {
  const VgaAdapter counts = machine.adapter;
  vgaPowerOn(machine.adapter, pcVideoMemory);
  machine.adapter.screenChanges = counts.screenChanges;
  machine.adapter.dacChanges = counts.dacChanges;
}
void machineNoteScreen() {
  vgaNoteScreen(machine.adapter, machine.screen);
}
void vgaWatchPorts(VgaPortWatch watch) {
  machine.portWatch = watch;
}

void outportb(std::uint16_t port, std::uint8_t value) {
  vgaWritePort(machine.adapter, port, value);
  if (machine.portWatch) machine.portWatch(port, value);
}

std::uint8_t inportb(std::uint16_t port) {
  VgaAdapter& vga = machine.adapter;
  // A program that reads the input status while the beam is drawing is
  // waiting for the retrace: the frame ends there, and the retrace begins.
  // The next read sees the retrace end, so a wait for its start takes one frame.
  if (port == kVgaInputStatusPort) {
    if (vga.verticalRetrace) {
      vga.verticalRetrace = false;
      return vgaReadPort(vga, port);
    }
    endFrame(machine);
    vga.verticalRetrace = true;
    machine.waitedForRetrace = true;
  }
  return vgaReadPort(vga, port);
}

void int10h(std::uint16_t ax) {
  const std::uint32_t before = machine.adapter.modeSets;
  vgaBiosVideo(machine.adapter, ax);
  if (machine.host && machine.adapter.modeSets != before) {
    noteScreen(machine);
    machine.host->modeSet(machine.adapter);
    followDisplayRate(machine);
  }
}

int kbhit() {
  // A program paced by the retrace has ended its frame there already.
  if (!machine.waitedForRetrace) endFrame(machine);
  machine.waitedForRetrace = false;
  return machine.keyboard.hasCode() ? 1 : 0;
}

int getch() {
  Machine& m = machine;
  noteScreen(m);
  record(m, true);
  if (double waitSeconds = 0;
      !m.keyboard.hasCode() && m.keySource && m.keySource->answerWait(m.keyboard, waitSeconds))
    m.clock.base += waitSeconds;
  if (!m.keyboard.hasCode()) {
    if (!m.host) return kKeyEscape;  // nothing could ever press a key
    // A person's wait lasts as long as it really does.
    const auto waitStart = Clock::now();
    while (!m.keyboard.hasCode()) m.host->waitForKey(m.adapter, 10);
    m.clock.base += std::chrono::duration<double>(Clock::now() - waitStart).count();
  }
  return m.keyboard.takeCode();
}
