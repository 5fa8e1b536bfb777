// A picture resampled to the screen in linear light, one source row at a
// time, so that what it keeps grows with the picture's width alone: the
// three-lobe Lanczos filter, widened by the scale where the picture shrinks,
// centred exactly on each output pixel's place in the source. Down first:
// each source row, made light, is added, weighted, into the few output rows
// whose filter reaches it; an output row once whole is filtered across.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// One axis: the part [start, start + length) of `size` source pixels spread
// over `count` output pixels.
struct ResampleAxis {
  double start, length;
  int size, count;
};

// For each output pixel of an axis, the source pixels it weighs and their
// weights (adding up to one: those off the picture are left out).
struct ResampleTap {
  int index;
  float weight;
};
std::vector<std::vector<ResampleTap>> resampleTaps(const ResampleAxis& axis);

class PictureResampler {
 public:
  // The output rows [fromRow, toRow) alone, where a picture's rows come in
  // two parts at once (each part's resampler fed by a decoder of its own):
  // each row is summed from its source rows in the same order as by one
  // resampler of them all, so the parts together give the same output.
  PictureResampler(const ResampleAxis& x, const ResampleAxis& y, int fromRow = 0, int toRow = -1);
  // The same as PictureResampler(x, y, fromRow, toRow) of the axes `whole`
  // was made for (before any of its rows are handed in), without working
  // out the filter's weights down again (those across, each works out at
  // its first row).
  PictureResampler(const PictureResampler& whole, int fromRow, int toRow);
  // The next source row, top to bottom, of 1 (grey), 3 (red, green, blue)
  // or 4 bytes a pixel (alpha is laid over black), the same for every row.
  // A grey row is filtered as one channel, and gives the same output as its
  // grey as red, green and blue.
  void row(const std::uint8_t* pixels, int bytes);
  // The source rows the output is made of; rows outside them may be passed
  // over (`skipped`) instead of handed in.
  void rowsWanted(int& first, int& last) const;
  void skipped(int rows) { sourceRow_ += rows; }
  // x.count x y.count pixels of linear red, green, blue, each within 0..1
  // (the filter's lobes would ring beyond it at hard edges).
  std::vector<float> result() const;
  // The output as it is made, not yet clamped, from row fromRow on: rows
  // [fromRow, rowsDone()) are whole (rows are finished top to bottom).
  const float* output() const { return out_.data(); }
  int rowsDone() const { return rowsDone_; }
  // The rows another part below this one's first has made, once it has them all.
  void take(const PictureResampler& part);

 private:
  // Lists side by side in one array, list i at [start[i], start[i + 1]):
  // built once, and copied for a part, with two allocations in all.
  template <typename T>
  struct Lists {
    std::vector<std::size_t> start;
    std::vector<T> items;
    const T* begin(std::size_t i) const { return items.data() + start[i]; }
    const T* end(std::size_t i) const { return items.data() + start[i + 1]; }
    bool empty(std::size_t i) const { return start[i] == start[i + 1]; }
    std::size_t size() const { return start.size() - 1; }
  };
  ResampleAxis x_;
  Lists<ResampleTap> across_;
  // For each source row, the output rows it reaches (as `index`) and its
  // weight there; and the output rows it is the last of.
  Lists<ResampleTap> down_;
  Lists<int> lastOf_;
  void findRows();  // firstRow_ and lastRow_ from down_
  // across_, firstColumn_, columns_ and light_ from x_: at the first row
  // used, on the thread that resamples, not where the resampler is made
  // (and once for each part, in parallel).
  void findAcross();
  // An output row filtered across from its sum down, of three channels or one.
  void acrossColour(const float* sum, float* out) const;
  void acrossGrey(const float* sum, float* out) const;
  int firstColumn_ = 0, columns_ = 0;  // the source columns any output weighs
  int firstRow_ = 0, lastRow_ = -1;
  int sourceRow_ = 0, countX_, fromRow_, toRow_, rowsDone_;
  std::vector<float> light_;                 // one source row, made light (room for three channels)
  std::vector<std::vector<float>> partial_;  // an output row's sum so far, while it has one
  std::vector<std::vector<float>> spare_;    // the memory of sums finished
  // Floats of zero from calloc: fresh pages, which the kernel gives zeroed,
  // are not written here, so the output's memory is first touched as its
  // rows are made (on the threads that resample), not where it is made.
  struct Zeros {
    std::unique_ptr<float[], void (*)(void*)> floats{nullptr, std::free};
    std::size_t size = 0;
    void make(std::size_t count);
    float& operator[](std::size_t i) { return floats[i]; }
    float* begin() const { return floats.get(); }
    float* data() const { return floats.get(); }
  };
  Zeros out_;
};
