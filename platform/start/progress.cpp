// The progress line of a recording: written with the terminal's carriage
// return and erase-to-end-of-line, a few times a second at most.
#include "start/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/file.h"
#include "base/quoted_name.h"

namespace {

// A recording shorter than this is done before a person wonders.
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(200);

constexpr char kEraseLine[] = "\r\x1b[K";

void writeError(const std::string& text) {
  int error = 0;
  writeAll(STDERR_FILENO, text.data(), text.size(), error);
}

}  // namespace

std::string recordingProgressText(const std::string& target, long frames, long total,
                                  double seconds) {
  std::string text = "recording " + quotedName(target) + ": ";
  if (total >= 0)
    return text + "frame " + std::to_string(std::min(frames, total)) + " of " +
           std::to_string(total);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f s", seconds);
  return text + shown;
}

RecordingProgress::RecordingProgress(FrameSink& inner, std::string target, long totalFrames,
                                     bool stderrIsTerminal)
    : inner_(inner), target_(std::move(target)), total_(totalFrames), enabled_(stderrIsTerminal) {}

bool RecordingProgress::capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) {
  const bool kept = inner_.capture(vga, seconds, onlyIfChanged);
  ++frames_;
  if (!enabled_) return kept;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietFor || now - last_ < kEvery) return kept;
  last_ = now;
  show(recordingProgressText(target_, frames_, total_, seconds));
  return kept;
}

void RecordingProgress::show(const std::string& what) {
  shown_ = everShown_ = true;
  writeError(kEraseLine + std::string(machineProgramName()) + ": " + what);
}

void RecordingProgress::say(const std::string& what) {
  if (everShown_) show("recording " + quotedName(target_) + ": " + what);
}

void RecordingProgress::clear() {
  if (!shown_) return;
  shown_ = false;
  writeError(kEraseLine);
}
