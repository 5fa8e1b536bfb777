// How far a long recording has come, for a person who watches it: one line
// on standard error, while that is a terminal, written over in place and
// taken away at the end. A recording that takes less than a second, or goes
// to a file or a pipe's standard error, shows nothing.
#pragma once

#include <chrono>
#include <string>

#include "machine/machine.h"

class RecordingProgress : public FrameSink {
 public:
  // Passes every frame to `inner`. `totalFrames`: the run's --frames, or
  // negative when it ends by a key or a signal (then the seconds recorded
  // are shown instead). `stderrIsTerminal` decides whether anything shows.
  RecordingProgress(FrameSink& inner, std::string target, long totalFrames, bool stderrIsTerminal);

  bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) override;

  // The line, with `what` in place of the count (the file being completed),
  // where a line has been shown.
  void say(const std::string& what);
  // Takes the line away, if one was shown.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  void show(const std::string& what);

  FrameSink& inner_;
  std::string target_;
  long total_;
  bool enabled_;
  bool shown_ = false, everShown_ = false;
  long frames_ = 0;
  Clock::time_point start_ = Clock::now(), last_{};
};

// The line's text after the program's name: "recording NAME: frame 120 of
// 200" or "recording NAME: 12.5 s" (for tests).
std::string recordingProgressText(const std::string& target, long frames, long total,
                                  double seconds);
