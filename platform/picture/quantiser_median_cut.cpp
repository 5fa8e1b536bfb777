// TEMPORARY: a plain median cut standing in for the quantiser where
// libimagequant cannot be built (the web page's module), until the
// converter's own quantiser replaces both. It only has to be reasonable:
// the refinement in linear light and the dithering that follow it are the
// converter's own either way.
#include <algorithm>

#include "platform/picture/quantiser.h"

namespace {

constexpr int kPixels = 320 * 200;

struct Box {
  int begin, end;  // a range of `order`
  int channel;     // the widest channel
  int width;       // its spread
};

}  // namespace

std::vector<std::array<std::uint8_t, 3>> quantiserPalette(const std::uint8_t* rgba) {
  // Black is a colour of its own already: its pixels (the bars around a
  // whole picture among them) would only pull dark boxes towards it.
  std::vector<int> order;
  for (int i = 0; i < kPixels; ++i)
    if (rgba[4 * i] | rgba[4 * i + 1] | rgba[4 * i + 2]) order.push_back(i);
  std::vector<std::array<std::uint8_t, 3>> colours = {{0, 0, 0}};
  if (order.empty()) return colours;
  auto measure = [&](int begin, int end) {
    Box box{begin, end, 0, -1};
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (int i = begin; i < end; ++i) {
        const int v = rgba[4 * order[i] + ch];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      if (hi - lo > box.width) box.channel = ch, box.width = hi - lo;
    }
    return box;
  };
  // 255 boxes, black being the 256th colour; the widest box is halved at its median.
  std::vector<Box> boxes = {measure(0, static_cast<int>(order.size()))};
  while (boxes.size() < 255) {
    const auto widest = std::max_element(
        boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.width < b.width; });
    if (widest->width <= 0) break;
    const Box box = *widest;
    const int middle = (box.begin + box.end) / 2;
    // Ties go by position, so that each half holds the same pixels whichever
    // standard library does the partitioning: the page's module and the
    // desktop must choose the same colours.
    const auto below = [&](int a, int b) {
      const int va = rgba[4 * a + box.channel], vb = rgba[4 * b + box.channel];
      return va != vb ? va < vb : a < b;
    };
    std::nth_element(order.begin() + box.begin, order.begin() + middle, order.begin() + box.end,
                     below);
    *widest = measure(box.begin, middle);
    boxes.push_back(measure(middle, box.end));
  }
  for (const Box& box : boxes) {
    long sum[3] = {};
    for (int i = box.begin; i < box.end; ++i)
      for (int ch = 0; ch < 3; ++ch) sum[ch] += rgba[4 * order[i] + ch];
    const long n = box.end - box.begin;
    colours.push_back({static_cast<std::uint8_t>((sum[0] + n / 2) / n),
                       static_cast<std::uint8_t>((sum[1] + n / 2) / n),
                       static_cast<std::uint8_t>((sum[2] + n / 2) / n)});
  }
  return colours;
}
