// The machine's glue: pc.h's ports, BIOS call and keyboard on the adapter model,
// the host, the pacing and the recorder.
#include "machine/machine.h"

#include <chrono>
#include <string>
#include <thread>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/pacing.h"
#include "platform/pc.h"

alignas(64) std::uint8_t pcVideoMemory[kVgaMemoryBytes];

namespace {

// The machine's adapter, over the video memory window programs write.
VgaAdapter adapter = [] {
  VgaAdapter vga;
  vgaPowerOn(vga, pcVideoMemory);
  return vga;
}();
VgaPortWatch portWatch = nullptr;

using Clock = std::chrono::steady_clock;

Host* host = nullptr;
FrameSink* recorder = nullptr;
KeySource* keySource = nullptr;
FramePacer pacer;

// The machine's clock: whole frames since `clockBase` at the current speed, so
// that frame k is at exactly k / fps, plus what came before.
constexpr int kUncappedClockFps = 70;  // the mode's refresh rate
double clockBase = 0;
long clockFrames = 0;

int clockFps() {
  return pacer.fps() > 0 ? pacer.fps() : kUncappedClockFps;
}

// Holds the program back to the emulated machine's speed, through the host
// where there is one (a page cannot block).
void pace() {
  const Clock::time_point until = pacer.frameDone(Clock::now());
  if (until == Clock::time_point{}) return;
  if (host)
    host->sleepUntil(until);
  else
    std::this_thread::sleep_until(until);
}

// Set by a wait for the retrace, cleared by the next key test.
bool waitedForRetrace = false;

// --fps display: the speed follows the rate the host reports.
bool fpsFromDisplay = false;

void followDisplayRate() {
  if (!fpsFromDisplay || !host) return;
  const int hz = host->displayRefreshHz();
  if (hz > 0 && hz != pacer.fps()) machineSetFps(hz);
}

// A frame the recorder cannot keep ends the run the ordinary way: the program
// sees a key and leaves, and power-off reports why.
void record(bool onlyIfChanged) {
  if (recorder && !recorder->capture(adapter, machineSeconds(), onlyIfChanged))
    keyboardRequestQuit();
}

// The end of one frame of the emulated machine: held to its speed, recorded,
// and shown, with the host's input turned into key codes.
void endFrame() {
  pace();
  record(false);
  ++clockFrames;
  if (host) {
    host->frameEnded(adapter);
    followDisplayRate();
  }
  if (keySource) keySource->frameEnded();
}

}  // namespace

void machineAttach(Host* h) {
  host = h;
}
void machineSetFps(int f) {
  clockBase = machineSeconds();
  clockFrames = 0;
  pacer.setFps(f);
}
void machineSetFpsFromDisplay(bool on) {
  fpsFromDisplay = on;
}
int machineFps() {
  return pacer.fps();
}
int machineClockFps() {
  return clockFps();
}
namespace {
std::string programName = "rotozoom";
}  // namespace

void machineSetProgramName(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const std::string path = argv0;
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!base.empty()) programName = base;
}
const char* machineProgramName() {
  return programName.c_str();
}

void machineSetKeySource(KeySource* source) {
  keySource = source;
}
void machineSetRecorder(FrameSink* sink) {
  recorder = sink;
}
double machineSeconds() {
  return clockBase + static_cast<double>(clockFrames) / clockFps();
}

void machineReset() {
  host = nullptr;
  recorder = nullptr;
  keySource = nullptr;
  pacer.setFps(0);
  waitedForRetrace = false;
  fpsFromDisplay = false;
  clockBase = 0;
  clockFrames = 0;
  vgaReset();
  keyboardReset();
}

const VgaAdapter& vgaState() {
  return adapter;
}
void vgaReset() {
  vgaPowerOn(adapter, pcVideoMemory);
}
void vgaWatchPorts(VgaPortWatch watch) {
  portWatch = watch;
}

void outportb(std::uint16_t port, std::uint8_t value) {
  vgaWritePort(adapter, port, value);
  if (portWatch) portWatch(port, value);
}

std::uint8_t inportb(std::uint16_t port) {
  // A program that reads the input status while the beam is drawing is
  // waiting for the retrace: the frame ends there, and the retrace begins.
  // The next read sees the retrace end, so a wait for its start takes one frame.
  if (port == kVgaInputStatusPort) {
    if (adapter.verticalRetrace) {
      adapter.verticalRetrace = false;
      return vgaReadPort(adapter, port);
    }
    endFrame();
    adapter.verticalRetrace = true;
    waitedForRetrace = true;
  }
  return vgaReadPort(adapter, port);
}

void int10h(std::uint16_t ax) {
  const std::uint32_t before = adapter.modeSets;
  vgaBiosVideo(adapter, ax);
  if (host && adapter.modeSets != before) {
    host->modeSet(adapter);
    followDisplayRate();
  }
}

int kbhit() {
  // A program paced by the retrace has ended its frame there already.
  if (!waitedForRetrace) endFrame();
  waitedForRetrace = false;
  return keyboardHasCode() ? 1 : 0;
}

int getch() {
  record(true);
  if (double waitSeconds = 0; !keyboardHasCode() && keySource && keySource->answerWait(waitSeconds))
    clockBase += waitSeconds;
  if (!keyboardHasCode()) {
    if (!host) return kKeyEscape;  // nothing could ever press a key
    // A person's wait lasts as long as it really does.
    const auto waitStart = Clock::now();
    while (!keyboardHasCode()) host->waitForKey(adapter, 10);
    clockBase += std::chrono::duration<double>(Clock::now() - waitStart).count();
  }
  return keyboardTakeCode();
}
