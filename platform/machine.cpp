#include "platform/machine.h"

#include <chrono>
#include <thread>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

Host* host = nullptr;
FrameSink* recorder = nullptr;
int fps = 0;
long scriptFrames = -1;
long scriptTests = 0;
Clock::time_point nextFrame{};

// The machine's clock: whole frames since `clockBase` at the current speed, so
// that frame k is at exactly k / fps, plus what came before.
constexpr int kUncappedClockFps = 70;  // the mode's refresh rate
double clockBase = 0;
long clockFrames = 0;

int clockFps() {
  return fps > 0 ? fps : kUncappedClockFps;
}

// Holds the program back to the emulated machine's speed. A run that falls
// behind (a slow host, a debugger) starts counting afresh instead of racing.
void pace() {
  if (fps <= 0) return;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto now = Clock::now();
  if (nextFrame == Clock::time_point{} || now > nextFrame + 4 * period) {
    nextFrame = now + period;
    return;
  }
  std::this_thread::sleep_until(nextFrame);
  nextFrame += period;
}

constexpr std::uint8_t kScriptedKey = ' ';

}  // namespace

void machineAttach(Host* h) {
  host = h;
}
Host* machineHost() {
  return host;
}
void machineSetFps(int f) {
  clockBase = machineSeconds();
  clockFrames = 0;
  fps = f;
}
int machineFps() {
  return fps;
}
void machineSetScript(long frames) {
  scriptFrames = frames;
  scriptTests = 0;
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
  fps = 0;
  scriptFrames = -1;
  scriptTests = 0;
  nextFrame = {};
  clockBase = 0;
  clockFrames = 0;
  vgaReset();
  keyboardReset();
}

void outportb(std::uint16_t port, std::uint8_t value) {
  vgaPortWrite(port, value);
  if (port == kVgaMiscOutputPort && host) host->syncChanged(vgaState());
}

void int10h(std::uint16_t ax) {
  const std::uint32_t before = vgaState().modeSets;
  vgaBiosVideo(ax);
  if (host && vgaState().modeSets != before) host->modeSet(vgaState());
}

namespace {

// A frame the recorder cannot keep ends the run the ordinary way: the program
// sees a key and leaves, and power-off reports why.
void record(bool onlyIfChanged) {
  if (recorder && !recorder->capture(vgaState(), machineSeconds(), onlyIfChanged))
    keyboardRequestQuit();
}

}  // namespace

int kbhit() {
  pace();
  record(false);
  ++clockFrames;
  if (host) host->service(vgaState(), 0);
  if (scriptFrames >= 0 && scriptTests++ == scriptFrames && !keyboardHasCode())
    keyboardPush(kScriptedKey);
  return keyboardHasCode() ? 1 : 0;
}

int getch() {
  record(true);
  if (scriptFrames >= 0 && !keyboardHasCode()) {
    keyboardPush(kScriptedKey);
    clockBase += kScriptedWaitSeconds;
  }
  if (!keyboardHasCode()) {
    if (!host) return kKeyEscape;  // nothing could ever press a key
    // A person's wait lasts as long as it really does.
    const auto waitStart = Clock::now();
    while (!keyboardHasCode()) host->service(vgaState(), 10);
    clockBase += std::chrono::duration<double>(Clock::now() - waitStart).count();
  }
  return keyboardTakeCode();
}
