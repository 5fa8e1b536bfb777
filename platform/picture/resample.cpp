// The streaming resampler: each source row is made light and summed into
// blocks across; a row of blocks once whole is filtered across, then added,
// weighted, into every output row it reaches.
#include "resample.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"

namespace {

constexpr double kLobes = 3;
// Blocks no larger than an eighth of a filter step: the box's own softening
// is then under 1 % at the finest detail the screen holds. (A quarter cost a
// smooth photograph 5 % more on butteraugli against the plain filter.)
constexpr double kBlocksAStep = 8;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

}  // namespace

ResampleTaps resampleTaps(const ResampleAxis& a) {
  ResampleTaps t;
  const double step = a.length / a.count;  // source pixels an output pixel
  t.blockPixels = std::max(1, static_cast<int>(std::floor(step / kBlocksAStep)));
  const int k = t.blockPixels;
  const int blocks = (a.size + k - 1) / k;
  const double width = std::max(1.0, step);  // the filter widens as it shrinks
  t.taps.resize(a.count);
  t.firstBlock = blocks;
  for (int i = 0; i < a.count; ++i) {
    const double centre = a.start + (i + 0.5) * step;
    const int lo = std::max(0, static_cast<int>(std::floor((centre - kLobes * width) / k)));
    const int hi =
        std::min(blocks - 1, static_cast<int>(std::floor((centre + kLobes * width) / k)));
    double sum = 0;
    std::vector<std::pair<int, double>> w;
    for (int m = lo; m <= hi; ++m) {
      const int from = m * k, to = std::min(a.size, from + k);
      const double weight = lanczos(((from + to) / 2.0 - centre) / width) * (to - from);
      if (weight == 0) continue;
      w.push_back({m, weight});
      sum += weight;
    }
    if (w.empty() || sum <= 0) {  // never for a filter of this width; the nearest block then
      const int m = std::clamp(static_cast<int>(centre / k), 0, blocks - 1);
      w = {{m, 1.0 * (std::min(a.size, m * k + k) - m * k)}};
      sum = w[0].second;
    }
    for (const auto& [m, weight] : w) {
      const int pixels = std::min(a.size, m * k + k) - m * k;
      // On the block's sum: its share of the output over its pixels.
      t.taps[i].push_back({m, static_cast<float>(weight / sum / pixels)});
      t.firstBlock = std::min(t.firstBlock, m);
      t.lastBlock = std::max(t.lastBlock, m);
    }
  }
  return t;
}

PictureResampler::PictureResampler(const ResampleAxis& x, const ResampleAxis& y)
    : x_(resampleTaps(x)), y_(resampleTaps(y)), sourceWidth_(x.size), sourceHeight_(y.size) {
  const int across = std::max(0, x_.lastBlock - x_.firstBlock + 1);
  block_.assign(3 * static_cast<std::size_t>(across), 0.0f);
  line_.assign(3 * static_cast<std::size_t>(x.count), 0.0f);
  out_.assign(3 * static_cast<std::size_t>(x.count) * y.count, 0.0f);
  byBlockRow_.resize(std::max(0, y_.lastBlock + 1));
  for (int j = 0; j < y.count; ++j)
    for (const ResampleTap& t : y_.taps[j]) byBlockRow_[t.block].push_back({j, t.weight});
}

namespace {

// Each block's sum of light across one row, into `sum` (3 floats a block).
template <int kBytes>
void sumBlocks(const std::uint8_t* px, int kx, int firstBlock, int blocks, int width, float* sum) {
  const auto& lin = linearOfByte();
  px += static_cast<long>(firstBlock) * kx * kBytes;
  for (int b = 0; b < blocks; ++b, sum += 3) {
    const int n = std::min(kx, width - (firstBlock + b) * kx);
    float r = 0, g = 0, bl = 0;
    for (int i = 0; i < n; ++i, px += kBytes) {
      if constexpr (kBytes == 4) {
        const float a = px[3] * (1.0f / 255);
        r += a * lin[px[0]], g += a * lin[px[1]], bl += a * lin[px[2]];
      } else {
        r += lin[px[0]], g += lin[px[1]], bl += lin[px[2]];
      }
    }
    sum[0] += r, sum[1] += g, sum[2] += bl;
  }
}

}  // namespace

void PictureResampler::row(const std::uint8_t* pixels, int bytes) {
  const int y = sourceRow_++;
  const int ky = y_.blockPixels, blockRow = y / ky;
  if (blockRow < y_.firstBlock || blockRow > y_.lastBlock) return;
  const int blocks = x_.lastBlock - x_.firstBlock + 1;
  if (bytes == 4)
    sumBlocks<4>(pixels, x_.blockPixels, x_.firstBlock, blocks, sourceWidth_, block_.data());
  else
    sumBlocks<3>(pixels, x_.blockPixels, x_.firstBlock, blocks, sourceWidth_, block_.data());
  const bool lastOfBlock = (y + 1) % ky == 0 || y + 1 == sourceHeight_;
  if (!lastOfBlock) return;
  // A row of blocks whole: filtered across, then into the output rows it reaches.
  const int count = static_cast<int>(x_.taps.size());
  for (int i = 0; i < count; ++i) {
    float r = 0, g = 0, bl = 0;
    for (const ResampleTap& t : x_.taps[i]) {
      const float* s = &block_[3 * static_cast<std::size_t>(t.block - x_.firstBlock)];
      r += t.weight * s[0], g += t.weight * s[1], bl += t.weight * s[2];
    }
    line_[3 * i] = r, line_[3 * i + 1] = g, line_[3 * i + 2] = bl;
  }
  for (const ResampleTap& t : byBlockRow_[blockRow]) {
    float* o = &out_[3 * static_cast<std::size_t>(t.block) * count];
    for (int k = 0; k < 3 * count; ++k) o[k] += t.weight * line_[k];
  }
  std::fill(block_.begin(), block_.end(), 0.0f);
}

void PictureResampler::rowsWanted(int& first, int& last) const {
  first = y_.firstBlock * y_.blockPixels;
  last = std::min(sourceHeight_, (y_.lastBlock + 1) * y_.blockPixels) - 1;
}

std::vector<float> PictureResampler::result() const {
  std::vector<float> out = out_;
  for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
  return out;
}
