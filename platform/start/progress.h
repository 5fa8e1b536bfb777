// How far a long recording has come, for a person who watches it: one line
// on standard error, while that is a terminal, written over in place and
// taken away at the end. A recording that takes less than a second, or goes
// to a file or a pipe's standard error, shows nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "machine/machine.h"

class RecordingProgress : public FrameSink {
 public:
  // Passes every frame to `inner`. `totalFrames`: the run's --frames, or
  // negative when it ends by a key or a signal (then the seconds recorded
  // are shown instead). `stderrIsTerminal` decides whether anything shows.
  RecordingProgress(FrameSink& inner, std::string target, long totalFrames, bool stderrIsTerminal);

  bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) override;

  // The line, as far as the recording came, and `what` after it (the file
  // being completed), where a line has been shown.
  void say(const std::string& what);
  // Takes the line away, if one was shown.
  void clear();
  // The frames of --frames recorded so far, the count the line shows.
  long frames() const { return frames_; }

 private:
  using Clock = std::chrono::steady_clock;
  void show(const std::string& after);

  FrameSink& inner_;
  std::string target_;
  long total_;
  bool enabled_;
  bool everShown_ = false;
  long frames_ = 0, frameEnds_ = 0;  // the frames counted, the machine's frame ends
  double seconds_ = 0;               // the machine's clock at the last frame kept
  Clock::time_point start_ = Clock::now(), last_{};
};

// How far it has come: "frame 120 of 200", or "12.5 s" where the run has no
// --frames (`total` negative).
std::string recordingProgressCount(long frames, long total, double seconds);

// The whole line, `after` the name: "rotozoom: recording \"run.gif\": frame
// 120 of 200", "... recording to standard output: ...". With `columns` (the
// terminal's width; 0: none known) it is at most columns - 1 characters, a
// name too long shortened in its middle.
std::string recordingProgressLine(const std::string& program, const std::string& target,
                                  const std::string& after, std::size_t columns);
