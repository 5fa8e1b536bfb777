// The picture converter: a picture's rows (picture_file.h) made into the
// screen as they come (picture_rows.cpp) and given its colours
// (screen_colours.cpp). All but pictureFromFile needs the standard library
// only: the web page's module converts the pixels the browser decodes with
// pictureFromRgba, through the same rows.
#include "picture/picture.h"

#include <deque>
#include <optional>
#include <utility>

#include "base/pcxwrite.h"
#include "exif.h"
#include "picture/picture_file.h"
#include "picture_rows.h"
#include "row_pipeline.h"
#include "scale.h"

namespace {

// A JPEG is decoded at the smallest scale that keeps at least this many of
// its pixels across each screen pixel, both ways: libjpeg's scaled transform
// averages in the file's gamma (darker where fine detail has contrast) and
// halves the colour's detail again. Decoded at 1/2, photographs 4000 and
// 5640 wide (6.25 and 8.8 pixels a screen pixel left) measured 0.9 dB worse
// from a distance than decoded whole (docs/pictures.md): the resampler is
// left to do the averaging, in linear light, up to pictures twice as wide.
constexpr double kJpegPerScreenPixel = 16;

// The rows of a file, converted as they are decoded.
class Convert final : public PictureRowSink {
 public:
  Convert(const PictureSettings& settings, ScreenPicture& out) : settings_(settings), out_(out) {}
  int scaleFor(int width, int height, int orientation) override {
    const bool transposed = pictureTurnOf(orientation).transposed;
    const PicturePlacement p = transposed ? picturePlace(height, width, settings_)
                                          : picturePlace(width, height, settings_);
    return transposed ? jpegScaleFor(p.sh, p.sw, p.dh, p.dw, kJpegPerScreenPixel)
                      : jpegScaleFor(p.sw, p.sh, p.dw, p.dh, kJpegPerScreenPixel);
  }
  bool takesGrey() const override { return true; }
  bool begin(const PictureShape& shape, std::string&) override {
    rows_.emplace(shape, settings_);
    bytes_ = shape.bytes;
    pipelineRowBytes_ = static_cast<std::size_t>(shape.bytes) * shape.width;
    // The rows resampled on a thread of their own while the next are decoded.
    pipeline_.emplace(
        pipelineRowBytes_, [this](const std::uint8_t* row) { rows_->row(row, bytes_); },
        [this](int rows) { rows_->skipped(rows); });
    return true;
  }
  void row(const std::uint8_t* pixels) override { pipeline_->push(pixels); }
  void rowsWanted(int& first, int& last) const override { rows_->rowsWanted(first, last); }
  void skipped(int rows) override { pipeline_->skipped(rows); }
  void screen(ScreenPicture&& screen) override { screen_ = std::move(screen); }
  std::vector<PictureRowSink*> lowerParts(const std::vector<double>& shares) override {
    if (!rows_ || !lower_.empty() || !rows_->split(shares)) return {};
    std::vector<PictureRowSink*> sinks;
    for (int k = 1; k < rows_->parts(); ++k) sinks.push_back(&lower_.emplace_back(*this, k));
    return sinks;
  }
  bool finish(std::string& error) {
    bool ended = !pipeline_ || pipeline_->finish();
    for (Lower& part : lower_) ended = part.finish() && ended;
    if (!ended) {
      error = "out of memory while decoding";
      return false;
    }
    // The batches' memory given back before the colours take theirs.
    lower_.clear();
    pipeline_.reset();
    if (screen_)
      out_ = std::move(*screen_);  // already the screen: shown as the loader shows it
    else if (rows_)
      rows_->finish(out_);
    return true;
  }

 private:
  const PictureSettings& settings_;
  ScreenPicture& out_;
  std::optional<ScreenFromRows> rows_;
  std::optional<ScreenPicture> screen_;
  int bytes_ = 4;
  std::size_t pipelineRowBytes_ = 0;
  // A lower part's rows, which a decoder of its own hands in from its own
  // thread, resampled on another.
  class Lower final : public PictureRowSink {
   public:
    Lower(Convert& convert, int part)
        : convert_(convert),
          part_(part),
          pipeline_(
              convert.pipelineRowBytes_,
              [this](const std::uint8_t* row) {
                convert_.rows_->partRow(part_, row, convert_.bytes_);
              },
              [this](int rows) { convert_.rows_->partSkipped(part_, rows); }) {}
    int scaleFor(int, int, int) override { return 1; }
    bool begin(const PictureShape&, std::string&) override { return true; }
    void row(const std::uint8_t* pixels) override { pipeline_.push(pixels); }
    void rowsWanted(int& first, int& last) const override {
      convert_.rows_->partRowsWanted(part_, first, last);
    }
    void skipped(int rows) override { pipeline_.skipped(rows); }
    void screen(ScreenPicture&&) override {}
    bool finish() { return pipeline_.finish(); }

   private:
    Convert& convert_;
    int part_;
    RowPipeline pipeline_;
  };
  // Last: ended, their workers joined, before the rows go.
  std::deque<Lower> lower_;
  std::optional<RowPipeline> pipeline_;
};

}  // namespace

bool pictureSupported() {
  return true;
}

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  PictureShape shape;
  shape.width = shape.fullWidth = width;
  shape.height = shape.fullHeight = height;
  ScreenFromRows rows(shape, settings);
  for (int y = 0; y < height; ++y) rows.row(rgba + 4L * width * y, 4);
  rows.finish(out);
}

bool pictureSizeAllowed(long width, long height, const PictureLimits& limits, std::string& error) {
  if (width <= 0 || height <= 0) {
    error =
        "a picture without pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  if (width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels)
    return true;
  error = std::to_string(width) + " x " + std::to_string(height) +
          " pixels is too large to decode (the limit is " +
          std::to_string(limits.maxPixels / (1024 * 1024)) + " million pixels, " +
          std::to_string(limits.maxSide) + " on a side)";
  return false;
}

bool pictureFileSizeAllowed(double bytes, std::string& error) {
  if (bytes <= static_cast<double>(kPictureMaxFileBytes)) return true;
  error = "larger than the limit of " + std::to_string(kPictureMaxFileBytes >> 20) + " MiB";
  return false;
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  Convert convert(settings, out);
  if (!decodePictureFileInto(path, convert, error)) return false;
  return convert.finish(error);
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
