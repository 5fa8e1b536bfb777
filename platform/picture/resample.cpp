// The streaming resampler: down, then across.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "base/colour.h"

namespace {

constexpr double kLobes = 3;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// One source row made light, columns [first, first + count), alpha laid
// over black: one float a pixel where it is grey, three otherwise.
template <int kBytes>
void lighten(const std::uint8_t* px, int first, int count, float* light) {
  const auto& lin = linearOfByte();
  px += static_cast<long>(first) * kBytes;
  for (int x = 0; x < count; ++x, px += kBytes, light += kBytes == 1 ? 1 : 3) {
    if constexpr (kBytes == 1) {
      light[0] = lin[px[0]];
    } else if constexpr (kBytes == 4) {
      // Opaque as it is, so that the same pixels with alpha or without give the same light.
      const float a = px[3] == 255 ? 1.0f : px[3] * (1.0f / 255);
      light[0] = a * lin[px[0]], light[1] = a * lin[px[1]], light[2] = a * lin[px[2]];
    } else {
      light[0] = lin[px[0]], light[1] = lin[px[1]], light[2] = lin[px[2]];
    }
  }
}

// sum += w * light, `n` floats: the resampler's inner loop.
void addWeighted(float* __restrict sum, const float* __restrict light, float w, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) sum[k] += w * light[k];
}

}  // namespace

std::vector<std::vector<ResampleTap>> resampleTaps(const ResampleAxis& a) {
  std::vector<std::vector<ResampleTap>> taps(a.count);
  const double step = a.length / a.count;    // source pixels an output pixel
  const double width = std::max(1.0, step);  // the filter widens as it shrinks
  // The sines are most of the work, and outputs a whole number of source
  // pixels apart often lie at exactly the same distances from theirs (a
  // step of 12.5 has two such phases): the taps of a few lists of
  // distances are kept, and an output whose distances equal one's, double
  // for double, takes its taps moved along.
  struct Phase {
    std::vector<double> at;
    int lo;
    std::vector<ResampleTap> taps;
  };
  constexpr std::size_t kPhasesKept = 16;
  std::vector<Phase> phases;
  std::vector<double> at;
  for (int i = 0; i < a.count; ++i) {
    const double centre = a.start + (i + 0.5) * step;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - kLobes * width)));
    const int hi = std::min(a.size - 1, static_cast<int>(std::ceil(centre + kLobes * width)));
    at.clear();
    for (int j = lo; j <= hi; ++j) at.push_back((j + 0.5 - centre) / width);
    const auto known =
        std::find_if(phases.begin(), phases.end(), [&at](const Phase& p) { return p.at == at; });
    if (known != phases.end()) {
      for (const ResampleTap& t : known->taps)
        taps[i].push_back({t.index + lo - known->lo, t.weight});
      continue;
    }
    std::vector<std::pair<int, double>> w;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double weight = lanczos(at[j - lo]);
      if (weight == 0) continue;
      w.push_back({j, weight});
      sum += weight;
    }
    const bool nearest = w.empty() || sum <= 0;
    if (nearest) {  // never for a filter of this width; the nearest then
      w = {{std::clamp(static_cast<int>(centre), 0, a.size - 1), 1.0}};
      sum = 1;
    }
    for (const auto& [j, weight] : w) taps[i].push_back({j, static_cast<float>(weight / sum)});
    if (!nearest && phases.size() < kPhasesKept) phases.push_back({at, lo, taps[i]});
  }
  return taps;
}

PictureResampler::PictureResampler(const ResampleAxis& x, const ResampleAxis& y, int fromRow,
                                   int toRow)
    : x_(x),
      countX_(x.count),
      fromRow_(std::clamp(fromRow, 0, y.count)),
      toRow_(toRow < 0 ? y.count : std::clamp(toRow, fromRow_, y.count)),
      rowsDone_(fromRow_) {
  // Each output row's taps turned about: the source rows' lists, each in
  // the order of its output rows.
  const auto down = resampleTaps(y);
  std::vector<std::size_t> taps(y.size + 1, 0), ends(y.size + 1, 0);
  std::vector<int> lastOf(toRow_ - fromRow_, -1);
  for (int j = fromRow_; j < toRow_; ++j)
    for (const ResampleTap& t : down[j]) {
      ++taps[t.index + 1];
      lastOf[j - fromRow_] = std::max(lastOf[j - fromRow_], t.index);
    }
  for (const int last : lastOf)
    if (last >= 0) ++ends[last + 1];
  for (int r = 0; r < y.size; ++r) taps[r + 1] += taps[r], ends[r + 1] += ends[r];
  down_.start = taps;
  down_.items.resize(taps.back());
  lastOf_.start = ends;
  lastOf_.items.resize(ends.back());
  for (int j = fromRow_; j < toRow_; ++j) {
    for (const ResampleTap& t : down[j]) down_.items[taps[t.index]++] = {j, t.weight};
    if (lastOf[j - fromRow_] >= 0) lastOf_.items[ends[lastOf[j - fromRow_]]++] = j;
  }
  findRows();
  partial_.resize(y.count);
  out_.make(3 * static_cast<std::size_t>(x.count) * (y.count - fromRow_));
}

PictureResampler::PictureResampler(const PictureResampler& whole, int fromRow, int toRow)
    : x_(whole.x_),
      countX_(whole.countX_),
      fromRow_(std::clamp(fromRow, whole.fromRow_, whole.toRow_)),
      toRow_(std::clamp(toRow, fromRow_, whole.toRow_)),
      rowsDone_(fromRow_) {
  const auto keep = [this](auto& lists, const auto& all, auto outputRow) {
    lists.start.push_back(0);
    for (std::size_t r = 0; r < all.size(); ++r) {
      for (auto* e = all.begin(r); e != all.end(r); ++e)
        if (outputRow(*e) >= fromRow_ && outputRow(*e) < toRow_) lists.items.push_back(*e);
      lists.start.push_back(lists.items.size());
    }
  };
  keep(down_, whole.down_, [](const ResampleTap& t) { return t.index; });
  keep(lastOf_, whole.lastOf_, [](int j) { return j; });
  findRows();
  partial_.resize(whole.partial_.size());
  out_.make(3 * static_cast<std::size_t>(countX_) * (partial_.size() - fromRow_));
}

void PictureResampler::Zeros::make(std::size_t count) {
  floats.reset(static_cast<float*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(float))));
  if (!floats) throw std::bad_alloc();
  size = count;
}

void PictureResampler::findAcross() {
  const auto across = resampleTaps(x_);
  int firstColumn = x_.size, lastColumn = -1;
  for (const auto& taps : across)
    for (const ResampleTap& t : taps)
      firstColumn = std::min(firstColumn, t.index), lastColumn = std::max(lastColumn, t.index);
  firstColumn_ = firstColumn;
  columns_ = std::max(0, lastColumn - firstColumn + 1);
  across_.start.push_back(0);
  for (const auto& taps : across) {
    for (const ResampleTap& t : taps) across_.items.push_back({t.index - firstColumn_, t.weight});
    across_.start.push_back(across_.items.size());
  }
  light_.assign(3 * static_cast<std::size_t>(columns_), 0.0f);
}

void PictureResampler::findRows() {
  firstRow_ = static_cast<int>(down_.size()), lastRow_ = -1;
  for (std::size_t r = 0; r < down_.size(); ++r)
    if (!down_.empty(r))
      firstRow_ = std::min(firstRow_, static_cast<int>(r)), lastRow_ = static_cast<int>(r);
}

void PictureResampler::row(const std::uint8_t* pixels, int bytes) {
  const int y = sourceRow_++;
  if (y >= static_cast<int>(down_.size()) || down_.empty(y)) return;
  if (across_.start.empty()) findAcross();
  if (bytes == 4)
    lighten<4>(pixels, firstColumn_, columns_, light_.data());
  else if (bytes == 3)
    lighten<3>(pixels, firstColumn_, columns_, light_.data());
  else
    lighten<1>(pixels, firstColumn_, columns_, light_.data());
  const int channels = bytes == 1 ? 1 : 3;
  const std::size_t n = static_cast<std::size_t>(channels) * columns_;
  for (const ResampleTap* t = down_.begin(y); t != down_.end(y); ++t) {
    std::vector<float>& sum = partial_[t->index];
    if (sum.empty()) {  // a row begun: the memory of one finished, where there is one
      if (!spare_.empty()) {
        sum = std::move(spare_.back());
        spare_.pop_back();
      }
      sum.assign(n, 0.0f);
    }
    addWeighted(sum.data(), light_.data(), t->weight, n);
  }
  // Output rows whole: filtered across, and their sums let go.
  for (const int* last = lastOf_.begin(y); last != lastOf_.end(y); ++last) {
    const int j = *last;
    const float* s = partial_[j].data();
    float* o = &out_[3 * static_cast<std::size_t>(j - fromRow_) * countX_];
    if (channels == 1)
      acrossGrey(s, o);
    else
      acrossColour(s, o);
    if (j == rowsDone_) ++rowsDone_;
    spare_.push_back(std::move(partial_[j]));  // left empty, its memory kept for the next
    partial_[j].clear();
  }
}

// Each channel is summed in the same order of taps either way, so a grey
// row gives, channel for channel, what the same row as red, green and blue
// would.
void PictureResampler::acrossColour(const float* sum, float* out) const {
  for (int i = 0; i < countX_; ++i) {
    float r = 0, g = 0, b = 0;
    for (const ResampleTap* t = across_.begin(i); t != across_.end(i); ++t) {
      const float* p = sum + 3 * static_cast<std::size_t>(t->index);
      r += t->weight * p[0], g += t->weight * p[1], b += t->weight * p[2];
    }
    out[3 * i] = r, out[3 * i + 1] = g, out[3 * i + 2] = b;
  }
}

void PictureResampler::acrossGrey(const float* sum, float* out) const {
  for (int i = 0; i < countX_; ++i) {
    float v = 0;
    for (const ResampleTap* t = across_.begin(i); t != across_.end(i); ++t)
      v += t->weight * sum[t->index];
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
  }
}

void PictureResampler::take(const PictureResampler& part) {
  const std::size_t row = 3 * static_cast<std::size_t>(countX_);
  std::copy(part.out_.begin(), part.out_.begin() + (part.toRow_ - part.fromRow_) * row,
            out_.begin() + (part.fromRow_ - fromRow_) * row);
  if (rowsDone_ == part.fromRow_) rowsDone_ = part.rowsDone_;
}

void PictureResampler::rowsWanted(int& first, int& last) const {
  first = firstRow_;
  last = lastRow_;
}

std::vector<float> PictureResampler::result() const {
  std::vector<float> out(out_.begin(), out_.begin() + out_.size);
  for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
  return out;
}
