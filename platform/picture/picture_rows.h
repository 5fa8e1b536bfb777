// A picture made into the screen as its rows arrive, top to bottom as
// stored, so that nothing held grows with the picture: resampled in linear
// light (resample.h) and sampled nearest at once, its colours counted while
// they are few; turned upright as its orientation says, and given its
// screen's colours once the last row is in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/picture.h"
#include "picture/picture_file.h"
#include "resample.h"
#include "scale.h"
#include "screen_colours.h"

class ScreenFromRows {
 public:
  ScreenFromRows(const PictureShape& shape, const PictureSettings& settings);
  // The next row: shape.width pixels of 3 or 4 bytes.
  void row(const std::uint8_t* pixels, int bytes);
  // The rows that the screen is made of (the filter's reach about the shown
  // part), and rows passed over in place of handing them on: only those
  // outside it. Their colours are not counted.
  void rowsWanted(int& first, int& last) const;
  void skipped(int rows);
  void finish(ScreenPicture& out);

 private:
  // The screen's rows handed to its colours as far as the output allows:
  // while the rows arrive, those the resampler has finished where the
  // picture stands as stored or mirrored across (rows in the order made);
  // at the end, all that are left.
  void screenRows(bool all);
  // Where screen pixel (X, Y) of the placement is in the output, in its stored axes.
  std::size_t stored(int X, int Y) const;

  int width_;
  bool transposed_, mirrorX_, mirrorY_;
  PicturePlacement shown_;
  int countX_, countY_;  // the output in the stored picture's own axes
  std::optional<PictureResampler> resampler_;
  FewColours few_;
  std::vector<int> columns_, rows_;  // the stored pixel nearest each output's centre
  std::size_t nextRow_ = 0;          // of rows_
  int y_ = 0;
  std::vector<std::uint32_t> nearest_;      // countX_ x countY_ colours
  std::optional<ScreenQuantiser> colours_;  // begun with the first screen row
  std::vector<float> screenRow_;
};
