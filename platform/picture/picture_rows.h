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
  // The next row: shape.width pixels of shape.bytes (1, 3 or 4).
  void row(const std::uint8_t* pixels, int bytes) { row(parts_[0], pixels, bytes); }
  // The rows that the screen is made of (the filter's reach about the shown
  // part), and rows passed over in place of handing them on: only those
  // outside it. Their colours are not counted.
  void rowsWanted(int& first, int& last) const { rowsWanted(parts_[0], first, last); }
  void skipped(int rows) { skipped(parts_[0], rows); }
  // The rows in parts, each handed in by a decoder of its own at the same
  // time (all but the first from threads of their own), where the picture
  // has rows enough: false where it has not. `shares`: each part's share of
  // the screen's output rows (in proportion), top to bottom, the first this
  // one's. Each part then wants the rows its output rows are made of
  // (partRow, from its own first row on, the rows above passed over); the
  // rows two parts need are handed to both. The screen is the same, byte
  // for byte, as from the rows handed in once, in order.
  bool split(const std::vector<double>& shares);
  int parts() const { return static_cast<int>(parts_.size()); }
  void partRow(int part, const std::uint8_t* pixels, int bytes) {
    row(parts_[part], pixels, bytes);
  }
  void partRowsWanted(int part, int& first, int& last) const {
    rowsWanted(parts_[part], first, last);
  }
  void partSkipped(int part, int rows) { skipped(parts_[part], rows); }
  void finish(ScreenPicture& out);

 private:
  // The rows handed in by one decoder: resampled, and those in [countFrom,
  // countTo) counted for the few colours and the nearest sampling (where
  // two parts overlap, each row is counted once).
  struct Part {
    std::optional<PictureResampler> resampler;
    FewColours few;
    int countFrom = 0, countTo = 0;
    std::size_t nextRow = 0;  // of rows_
    int y = 0;
  };
  void row(Part& part, const std::uint8_t* pixels, int bytes);
  void rowsWanted(const Part& part, int& first, int& last) const;
  void skipped(Part& part, int rows);
  // The screen's rows handed to its colours as far as the output allows:
  // while the rows arrive, those the resampler has finished where the
  // picture stands as stored or mirrored across (rows in the order made);
  // at the end, all that are left.
  void screenRows(bool all);
  // Where screen pixel (X, Y) of the placement is in the output, in its stored axes.
  std::size_t stored(int X, int Y) const;

  int width_, height_;
  bool transposed_, mirrorX_, mirrorY_;
  // The screen's rows handed to their colours as they are made: where they
  // are made in the screen's order, and the decoder does not hold the
  // whole picture meanwhile (the colours' tables are taken once it is gone).
  bool coloursAsRowsCome_;
  PicturePlacement shown_;
  int countX_, countY_;  // the output in the stored picture's own axes
  std::vector<Part> parts_ = std::vector<Part>(1);
  std::vector<int> columns_, rows_;         // the stored pixel nearest each output's centre
  std::vector<std::uint32_t> nearest_;      // countX_ x countY_ colours
  std::optional<ScreenQuantiser> colours_;  // begun with the first screen row
  std::vector<float> screenRow_;
};
