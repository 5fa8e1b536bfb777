// Recording the screen at every frame's end: one animated GIF, a lossless
// animated WebP, an H.264 MP4, or one indexed PNG per frame, with the DAC's
// colours of that moment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "record/names.h"

// What a recording takes from the monitor's setting: the height over the
// width of one pixel for a Miscellaneous Output value (an MP4 carries it as
// its aspect ratio). Without it pixels are square.
struct RecordSettings {
  std::function<void(std::uint8_t miscOutput, int& num, int& den)> pixelAspect;
};

// A GIF, WebP or MP4 into a regular file is written beside it and put in its
// place only by finish(), so a run that fails leaves what was there before; a
// GIF into a FIFO, a device or standard output is written as a stream, frame
// by frame (a WebP or MP4 is completed at its end and goes only into a
// regular file). PNG frames are written as they come.
class Recorder : public FrameSink {
 public:
  // Null with a reason (naming the file) when the target cannot be written:
  // a folder that is missing or closed to us, a name the file system
  // refuses, a FIFO that no reader opens within two seconds, a terminal, a
  // kind this build was configured without the library for.
  static std::unique_ptr<Recorder> open(const std::string& path, std::string& error,
                                        const RecordSettings& settings = {});
  // Without finish() the recording is dropped and the old file stays.
  // While a GIF, WebP or MP4 is being written beside its target, a signal
  // that ends the process removes that file too: see scratchRemoveAllFromSignal().
  ~Recorder() override = default;

  // The run ended at `seconds` on the machine's clock: the last frame stays up
  // until then. Writes what is held back and puts the file in place. False with
  // a reason when anything could not be written (and then nothing is put in
  // place). A recording without a frame leaves the target as it was.
  virtual bool finish(double seconds, std::string& error) = 0;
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
