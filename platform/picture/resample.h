// A picture resampled to the screen in linear light, one source row at a
// time, so that nothing it keeps grows with the picture: a sharp windowed
// filter (Lanczos, three lobes) centred exactly on each output pixel's place
// in the source, behind an exact area average over whole blocks of source
// pixels that leaves at least eight of them a filter step, where the picture
// is that much larger.
#pragma once

#include <cstdint>
#include <vector>

// One axis: the part [start, start + length) of `size` source pixels spread
// over `count` output pixels.
struct ResampleAxis {
  double start, length;
  int size, count;
};

// Where the area average and the filter meet: source pixels averaged a block
// each way, and for each output pixel the blocks it weighs.
struct ResampleTap {
  int block;
  float weight;  // on the block's sum of light
};
struct ResampleTaps {
  int blockPixels = 1;                         // source pixels a block
  std::vector<std::vector<ResampleTap>> taps;  // one list an output pixel
  int firstBlock = 0, lastBlock = -1;          // the blocks any output weighs
};
ResampleTaps resampleTaps(const ResampleAxis& axis);

class PictureResampler {
 public:
  PictureResampler(const ResampleAxis& x, const ResampleAxis& y);
  // The next source row, top to bottom, of 3 (red, green, blue) or 4 bytes
  // a pixel (alpha is laid over black).
  void row(const std::uint8_t* pixels, int bytes);
  // The source rows the output is made of; rows outside them may be passed
  // over (`skipped`) instead of handed in.
  void rowsWanted(int& first, int& last) const;
  void skipped(int rows) { sourceRow_ += rows; }
  // x.count x y.count pixels of linear red, green, blue, each within 0..1
  // (the filter's lobes would ring beyond it at hard edges).
  std::vector<float> result() const;

 private:
  ResampleTaps x_, y_;
  // For each row of blocks, the output rows it reaches (as `block`) and its weight there.
  std::vector<std::vector<ResampleTap>> byBlockRow_;
  int sourceRow_ = 0, sourceWidth_, sourceHeight_;
  std::vector<float> block_, line_, out_;
};
