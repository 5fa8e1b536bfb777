/*
 * Carries a program's port writes, BIOS video calls and key reads to the emulated adapter and key
 * queue, telling an attached host and recorder. Each kbhit() counts as one frame: it is paced,
 * recorded and serviced before the queue is tested. getch() is not paced; it services the host
 * until a code or quit request turns up.
 */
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
const Clock::time_point start = Clock::now();
Clock::time_point nextFrame{};

double seconds() {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Holds the program back to the emulated machine's speed. A run that falls
// behind (a slow host, a debugger) starts counting afresh instead of racing.
void pace() {
  if (fps <= 0) return;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto now = Clock::now();
  // At 50 fps the period is 20 ms: a frame up to 80 ms late keeps its slot and catches up, a later
  // one restarts the schedule.
  if (nextFrame == Clock::time_point{} || now > nextFrame + 4 * period) {
    nextFrame = now + period;
    return;
  }
  if (host)
    host->sleepUntil(nextFrame);
  else
    std::this_thread::sleep_until(nextFrame);
  // Steps from the slot, not from the time of waking, so oversleeping does not add up.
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
  fps = f;
}
void machineSetScript(long frames) {
  scriptFrames = frames;
  scriptTests = 0;
}
void machineSetRecorder(FrameSink* sink) {
  recorder = sink;
}

void machineReset() {
  host = nullptr;
  recorder = nullptr;
  fps = 0;
  scriptFrames = -1;
  scriptTests = 0;
  nextFrame = {};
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

int kbhit() {
  pace();
  if (recorder) recorder->capture(vgaState(), seconds(), false);
  if (host) host->service(vgaState(), 0);
  // With scriptFrames 3, the fourth test types the key. The count advances even when a code is
  // already queued, so that one test is the only chance.
  if (scriptFrames >= 0 && scriptTests++ == scriptFrames && !keyboardHasCode())
    keyboardPush(kScriptedKey);
  return keyboardHasCode() ? 1 : 0;
}

int getch() {
  if (recorder) recorder->capture(vgaState(), seconds(), true);
  if (scriptFrames >= 0 && !keyboardHasCode()) keyboardPush(kScriptedKey);
  while (!keyboardHasCode()) {
    if (!host) return kKeyEscape;  // nothing could ever press a key
    host->service(vgaState(), 10);
  }
  return keyboardTakeCode();
}
