// Recording every frame the screen shows: one animated GIF, or one indexed
// PNG per frame, at 320 x 200 with the DAC's colours of that moment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/machine.h"

// Whether PATH names something the recorder can write: a file ending in .gif,
// or a name with exactly one number pattern (%d, %5d, %04d; %% for a percent
// sign) for a PNG per frame. Anything else in a pattern is refused, so the
// name never acts as a format of its own.
bool recordTargetValid(const std::string& path, std::string& why);

// The PNG name for frame `index` under a valid pattern.
std::string recordFrameName(const std::string& pattern, long index);

class Recorder : public FrameSink {
 public:
  // Null with a reason when the target cannot be opened.
  static std::unique_ptr<Recorder> open(const std::string& path, std::string& error);
  ~Recorder() override = default;

  // Writes what is still held back and closes the target. False with a
  // reason when anything could not be written.
  virtual bool finish(std::string& error) = 0;
  virtual long framesWritten() const = 0;
};

// The GIF delays, in hundredths of a second, for frames shown at the given
// times: frames closer than 2/100 s to the last kept one are dropped, and
// delays come from the times themselves so the timing never drifts. Exposed
// for tests; the recorder applies the same rule as frames arrive.
class GifTimeline {
 public:
  // True when a frame at `seconds` is kept; `delayOfPrevious` is then the
  // delay of the frame kept before it (-1 for the first).
  bool offer(double seconds, int& delayOfPrevious);
  // The delay of the last kept frame, given when the run ended.
  int finalDelay(double seconds) const;

 private:
  bool started_ = false;
  double origin_ = 0;
  double lastKeptSeconds_ = 0;
  long lastKept_ = 0;  // hundredths since the first frame
};
