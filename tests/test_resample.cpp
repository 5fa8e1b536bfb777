// The streaming resampler against its plain oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/colour.h"
#include "oracle/resample_reference.h"
#include "oracle/synthetic_picture.h"
#include "picture/resample.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes rgbaOf(const Bytes& rgb) {
  Bytes rgba(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
    rgba[4 * i + 3] = static_cast<std::uint8_t>(255 - i % 7 * 20);  // some alpha to lay over black
  }
  return rgba;
}

// The resampler, fed a row at a time, against the filter summed plainly over
// every source pixel: a few sizes, up and down, both fits' kinds of
// placement, and crops that start between pixels.
TEST(Resampler, MatchesThePlainFilter) {
  struct Case {
    int width, height;
    double sx, sy, sw, sh;
    int dw, dh;
    double worst;  // in linear light, the largest difference allowed (the sums are in floats)
  } const cases[] = {
      {320, 200, 0, 0, 320, 200, 320, 200, 1e-5},         // the screen's own size: untouched
      {97, 61, 0, 0, 97, 61, 320, 200, 1e-5},             // enlarged
      {640, 480, 0, 40, 640, 400, 320, 200, 1e-5},        // halved, the cover crop
      {1001, 333, 233.7, 0, 532.8, 333, 320, 200, 1e-5},  // an odd crop between pixels
      {800, 500, 0, 0, 800, 500, 320, 146, 1e-5},         // contain: bars above and below
      {4000, 250, 0, 0, 4000, 250, 320, 20, 1e-5},        // shrunk 12.5 times: the filter widened
      // Blocks of two averaged before the filter (an eighth of a step): a
      // little softer than the plain filter, never far from it.
      {5400, 400, 0, 0, 5400, 400, 320, 24, 0.02},
      {5301, 611, 17.25, 3.5, 5200.5, 590.3, 320, 36, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << " onto " << c.dw << " x " << c.dh);
    const Bytes rgba = rgbaOf(syntheticPhoto(c.width, c.height, 7));
    PictureResampler r({c.sx, c.sw, c.width, c.dw}, {c.sy, c.sh, c.height, c.dh});
    for (int y = 0; y < c.height; ++y) r.row(&rgba[4 * static_cast<std::size_t>(y) * c.width], 4);
    const std::vector<float> got = r.result();
    const std::vector<double> want = reference::resampleLanczos(rgba.data(), c.width, c.height,
                                                                c.sx, c.sy, c.sw, c.sh, c.dw, c.dh);
    ASSERT_EQ(got.size(), want.size());
    double worst = 0, squares = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
      const double d = std::fabs(got[k] - want[k]);
      worst = std::max(worst, d);
      squares += d * d;
    }
    EXPECT_LE(worst, c.worst);
    EXPECT_LE(std::sqrt(squares / want.size()), c.worst / 4);
  }
}

}  // namespace
