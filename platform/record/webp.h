// The screen as a lossless animated WebP, written frame by frame.
//
// Every frame keeps its own duration in milliseconds on the machine's clock,
// so a 70 Hz run plays at 70 frames a second; only frames closer than
// kWebpMinFrameMs to the last one kept are dropped (browsers slow anything
// shorter down to a tenth of a second). Each frame is the rectangle of what
// changed since the one before, replacing it on the canvas, encoded
// losslessly: the picture decodes to exactly the DAC's colours, widened to
// eight bits as the screen shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/vga.h"
#include "record/output.h"

// False in a build configured without libwebp: then webpAnimationCreate
// refuses, saying so.
bool webpSupported();

inline constexpr int kWebpMinFrameMs = 11;

class WebpAnimation {
 public:
  virtual ~WebpAnimation() = default;
  // The screen from `seconds` on. A frame waits until the next one (or
  // finish) tells how long it stays up, so it reaches the output then.
  // False with a reason when it cannot be encoded or written.
  virtual bool add(const std::uint8_t* pixels, const VgaDacEntry* dac, double seconds,
                   std::string& error) = 0;
  // The last frame stays up until `seconds`; the file is completed. Nothing is
  // written for an animation without a frame.
  virtual bool finish(double seconds, std::string& error) = 0;
  virtual long framesWritten() const = 0;
};

// Null with a reason where this build has no libwebp. The bytes go to `out`,
// which must outlive the animation.
std::unique_ptr<WebpAnimation> webpAnimationCreate(RecordOutput& out, std::string& error);

// The frames' durations in milliseconds from the times they are recorded at: a
// frame is kept when it comes at least kWebpMinFrameMs after the last kept
// one, and durations are differences of rounded times since the first frame,
// so rounding never adds up.
class WebpTimeline {
 public:
  // True when a frame at `seconds` is kept; `durationOfPrevious` is then the
  // duration of the frame kept before it (-1 for the first).
  bool offer(double seconds, long& durationOfPrevious);
  long finalDuration(double seconds) const;

 private:
  bool started_ = false;
  double origin_ = 0;
  double lastKeptSeconds_ = 0;
  long lastKeptMs_ = 0;
};
