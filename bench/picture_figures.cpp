// The three figures of a shown picture against its source, for
// bench/picture-quality.sh:
//
//   picture_figures [--reference OUT.png] SOURCE SHOWN.png...
//
// prints, for each SHOWN, its PSNR in sRGB, its PSNR seen from a distance
// and its share of sparkles (colours/figures.h). A SOURCE of
// 320 x 200 is the reference as it is; any other is scaled to the screen
// here, as an oracle of its own: the crop about the exact centre at the one
// scale that covers 320 x 200 (square pixels), resampled by the three-lobe
// Lanczos filter in linear light (tests/oracle/resample_reference.h, alpha
// laid over black). Both are read by the converter's decoders, whole.
// --reference writes that reference as an sRGB PNG, for the other tools to
// be handed (and for butteraugli to compare against).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/colour.h"
#include "colours/figures.h"
#include "oracle/picture_writers.h"
#include "oracle/resample_reference.h"
#include "picture/picture_file.h"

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

std::vector<float> referenceOf(const DecodedPicture& s) {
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
  const double scale =
      std::max(static_cast<double>(kWidth) / s.width, static_cast<double>(kHeight) / s.height);
  const double sw = kWidth / scale, sh = kHeight / scale;
  const std::vector<double> light =
      reference::resampleLanczos(s.rgba.data(), s.width, s.height, (s.width - sw) / 2,
                                 (s.height - sh) / 2, sw, sh, kWidth, kHeight);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<float>(linearToSrgb(light[k]));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* write = nullptr;
  if (argc > 2 && std::string(argv[1]) == "--reference") write = argv[2], argv += 2, argc -= 2;
  if (argc < 2) {
    std::fputs("usage: picture_figures [--reference OUT.png] SOURCE SHOWN.png...\n", stderr);
    return 2;
  }
  DecodedPicture source;
  if (!load(argv[1], source)) return 1;
  const std::vector<float> ref = referenceOf(source);
  if (write) {
    std::vector<std::uint8_t> rgb(ref.size());
    for (std::size_t k = 0; k < ref.size(); ++k)
      rgb[k] = static_cast<std::uint8_t>(std::lround(std::clamp(ref[k], 0.0f, 255.0f)));
    if (!writePngRgb(write, rgb, kWidth, kHeight)) {
      std::fprintf(stderr, "picture_figures: %s: cannot be written\n", write);
      return 1;
    }
  }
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
