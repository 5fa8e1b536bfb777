// The progress line of a recording: the status line of standard error
// (base/status_line.h), a few times a second at most, fitted to the width.
#include "start/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/status_line.h"
#include "record/names.h"

namespace {

// A recording shorter than this is done before a person wonders.
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(200);

// The terminal's width in columns, 0 where it does not say.
std::size_t terminalColumns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Characters, not bytes: a name's letters may be of any script (UTF-8).
bool startsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}
std::size_t charactersIn(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}
// The byte where character `n` starts (the size where there are fewer).
std::size_t byteOfCharacter(const std::string& text, std::size_t n) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (startsCharacter(text[i]) && n-- == 0) return i;
  return text.size();
}

}  // namespace

std::string recordingProgressCount(long frames, long total, double seconds) {
  if (total >= 0)
    return "frame " + std::to_string(std::min(frames, total)) + " of " + std::to_string(total);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f s", seconds);
  return shown;
}

std::string recordingProgressLine(const std::string& program, const std::string& target,
                                  const std::string& after, std::size_t columns) {
  // Standard output is where the recording goes, not its name.
  const std::string lead =
      program + ": recording " + (recordDescriptorOf(target) == STDOUT_FILENO ? "to " : "");
  const std::string tail = ": " + after;
  std::string name = recordShownName(target);
  const std::string line = lead + name + tail;
  // A line as wide as the terminal or wider wraps, and the carriage return
  // then goes back to its last row alone, leaving the rest on the screen:
  // a column short of the width, the name shortened in its middle so that the
  // count stays in sight, and what is still too long cut at the end.
  if (columns < 2 || charactersIn(line) < columns) return line;
  const std::size_t room = columns - 1, fixed = charactersIn(lead) + charactersIn(tail);
  constexpr std::string_view kCut = "...";
  const std::size_t keep =
      std::max<std::size_t>(fixed + kCut.size() < room ? room - fixed - kCut.size() : 0, 4);
  if (const std::size_t characters = charactersIn(name); characters > keep + kCut.size())
    name = name.substr(0, byteOfCharacter(name, keep / 2)) + std::string(kCut) +
           name.substr(byteOfCharacter(name, characters - (keep - keep / 2)));
  const std::string shortened = lead + name + tail;
  return shortened.substr(0, byteOfCharacter(shortened, room));
}

RecordingProgress::RecordingProgress(FrameSink& inner, std::string target, long totalFrames,
                                     bool stderrIsTerminal)
    : inner_(inner), target_(std::move(target)), total_(totalFrames), enabled_(stderrIsTerminal) {}

bool RecordingProgress::capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) {
  const bool kept = inner_.capture(vga, seconds, onlyIfChanged);
  if (!kept) return kept;
  seconds_ = seconds;
  // A wait for a key (onlyIfChanged) holds the screen and is no frame of
  // --frames N. Such a run ends at its (N + 1)th frame end, where the
  // scripted key comes: the frames counted are the ends after the first, N
  // exactly when the last is in, never one still to come.
  if (!onlyIfChanged && frameEnds_++ > 0) ++frames_;
  if (!enabled_) return kept;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietFor || now - last_ < kEvery) return kept;
  last_ = now;
  show(recordingProgressCount(frames_, total_, seconds));
  return kept;
}

void RecordingProgress::show(const std::string& after) {
  everShown_ = true;
  statusLineShow(recordingProgressLine(machineProgramName(), target_, after, terminalColumns()));
}

void RecordingProgress::say(const std::string& what) {
  if (everShown_) show(recordingProgressCount(frames_, total_, seconds_) + ", " + what);
}

void RecordingProgress::clear() {
  statusLineClear();
}
