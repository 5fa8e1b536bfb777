// The three figures of a shown picture against its source, for
// bench/picture-quality.sh:
//
//   picture_figures SOURCE SHOWN.png...
//
// prints, for each SHOWN, its PSNR in sRGB, its PSNR seen from a distance
// and its share of sparkles (platform/colours/figures.h). A SOURCE of
// 320 x 200 is the reference as it is; a larger one is scaled to the screen
// here, as an oracle of its own: the crop about the exact centre at the one
// scale that covers 320 x 200 (square pixels), each screen pixel the exact
// area average, in linear light, of the source pixels it covers (alpha laid
// over black). Both are read by the converter's decoders, whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/colours/figures.h"
#include "platform/colours/srgb.h"
#include "platform/picture/picture_file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

bool load(const char* path, DecodedPicture& picture) {
  std::string error;
  if (decodePictureFile(path, picture, error) && !picture.screen) return true;
  std::fprintf(stderr, "picture_figures: %s: %s\n", path,
               picture.screen ? "a PCX of the screen; give its picture as a PNG" : error.c_str());
  return false;
}

const std::uint8_t* pixelAt(const DecodedPicture& s, int x, int y) {
  return &s.rgba[4 * (static_cast<std::size_t>(y) * s.width + x)];
}

// How much of source pixel j lies in [a, b), for each j that touches it.
std::vector<std::pair<int, double>> cover(double a, double b) {
  std::vector<std::pair<int, double>> weights;
  for (int j = static_cast<int>(std::floor(a)); j < b; ++j) {
    const double w = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
    if (w > 0) weights.push_back({j, w / (b - a)});
  }
  return weights;
}

std::vector<float> reference(const DecodedPicture& s) {
  std::vector<float> out(3 * kWidth * kHeight);
  if (s.width == kWidth && s.height == kHeight) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const std::uint8_t* p = pixelAt(s, x, y);
          out[3 * (y * kWidth + x) + ch] = static_cast<float>(p[ch] * (p[3] / 255.0));
        }
    return out;
  }
  const double scale = std::max(static_cast<double>(kWidth) / s.width, static_cast<double>(kHeight) / s.height);
  const double sw = kWidth / scale, sh = kHeight / scale;
  const double sx = (s.width - sw) / 2, sy = (s.height - sh) / 2;
  for (int y = 0; y < kHeight; ++y) {
    const auto rows = cover(sy + sh * y / kHeight, sy + sh * (y + 1) / kHeight);
    for (int x = 0; x < kWidth; ++x) {
      const auto columns = cover(sx + sw * x / kWidth, sx + sw * (x + 1) / kWidth);
      double sum[3] = {};
      for (const auto& [row, wy] : rows)
        for (const auto& [column, wx] : columns) {
          const std::uint8_t* p = pixelAt(s, std::clamp(column, 0, s.width - 1), std::clamp(row, 0, s.height - 1));
          const double w = wx * wy * p[3] / 255.0;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += w * srgbToLinear(p[ch]);
        }
      for (int ch = 0; ch < 3; ++ch)
        out[3 * (y * kWidth + x) + ch] = static_cast<float>(linearToSrgb(sum[ch]));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: picture_figures SOURCE SHOWN.png...\n", stderr);
    return 2;
  }
  DecodedPicture source;
  if (!load(argv[1], source)) return 1;
  const std::vector<float> ref = reference(source);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    DecodedPicture shown;
    if (!load(argv[i], shown)) {
      status = 1;
      continue;
    }
    if (shown.width != kWidth || shown.height != kHeight) {
      std::fprintf(stderr, "picture_figures: %s: not 320 x 200\n", argv[i]);
      status = 1;
      continue;
    }
    std::vector<float> seen(3 * kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int ch = 0; ch < 3; ++ch) seen[3 * (y * kWidth + x) + ch] = pixelAt(shown, x, y)[ch];
    const SeenFigures f = seenFigures(ref.data(), seen.data(), kWidth, kHeight);
    std::printf("%.2f %.2f %.4f\n", f.psnr, f.psnrFromDistance, 100 * f.sparkleShare);
  }
  return status;
}
