// The screen as an H.264 video in an MP4 file, for chat apps, video sites and
// phones.
//
// Each frame is scaled by kMp4Scale with nearest neighbour, so every 2 x 2
// block of the 4:2:0 colour planes lies inside one screen pixel and colours
// keep their edges; the stream's sample aspect ratio carries the monitor's
// shape of a pixel; frames keep their times on the machine's clock. High
// profile, at the lowest level that allows the frame size and rate, with the
// index at the front (+faststart) so a player can start before the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/vga.h"

// False with the reason in a build configured without FFmpeg's libraries,
// or when its FFmpeg has no H.264 encoder; then mp4VideoCreate refuses too.
bool mp4Available(std::string& why);

// The screen's pixels are scaled by this by default (Mp4Settings::scale):
// 640 x 400, which one core encodes as fast as the machine makes frames.
inline constexpr int kMp4Scale = 2;

struct Mp4Settings {
  int fps = 70;  // the machine's frames per second: the level is chosen for it
  // Height over width of one screen pixel as the monitor shows it (6/5 on a
  // 4:3 monitor): the sample aspect ratio is its inverse.
  int pixelAspectNum = 1, pixelAspectDen = 1;
  // The encoder's constant quality (lower is better), preset and tune; -1
  // and null take the defaults, chosen by measurement (docs/recording.md).
  int crf = -1;
  const char* preset = nullptr;
  const char* tune = nullptr;  // "" for none
  // Each screen pixel becomes scale x scale pixels of the video (even, so
  // that every 2 x 2 block of the colour planes lies inside one).
  int scale = kMp4Scale;
};

class Mp4Video {
 public:
  virtual ~Mp4Video() = default;
  // The screen from `seconds` on; a frame whose time rounds to that of the
  // one before is dropped. False with a reason when it cannot be encoded or
  // written (a full disk is found here, not at the end).
  virtual bool add(const std::uint8_t* pixels, const VgaDacEntry* dac, double seconds,
                   std::string& error) = 0;
  // The last frame stays up until `seconds`; the encoder is drained and the
  // file completed with its index moved to the front.
  virtual bool finish(double seconds, std::string& error) = 0;
  virtual long framesWritten() const = 0;
};

// Writes to the file `path` (made or truncated by the muxer; it reads the
// file back to move the index). Null with a reason where this build has no
// FFmpeg or its FFmpeg has no H.264 encoder.
std::unique_ptr<Mp4Video> mp4VideoCreate(const std::string& path, const Mp4Settings& settings,
                                         std::string& error);

// The H.264 level (times ten: 42 for 4.2) whose limits hold a frame of
// `width` x `height` at `fps`; 0 when none does.
int mp4Level(int width, int height, int fps);
