// The quantiser as libimagequant's: its palette for the screen, black fixed.
#include <libimagequant.h>

#include <memory>

#include "platform/picture/quantiser.h"

namespace {

struct LiqDeleter {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
  void operator()(liq_image* i) const { liq_image_destroy(i); }
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

}  // namespace

std::vector<std::array<std::uint8_t, 3>> quantiserPalette(const std::uint8_t* rgba) {
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), 256);
  // At six bits the quantiser has fewer colours to sort; its choice is refined afterwards anyway.
  liq_set_min_posterization(attr.get(), 2);
  std::unique_ptr<liq_image, LiqDeleter> image(
      liq_image_create_rgba(attr.get(), rgba, 320, 200, 0));
  liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 255});
  liq_result* raw = nullptr;
  std::vector<std::array<std::uint8_t, 3>> colours;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) return colours;
  std::unique_ptr<liq_result, LiqDeleter> result(raw);
  const liq_palette* pal = liq_get_palette(result.get());
  for (unsigned k = 0; k < pal->count; ++k)
    colours.push_back({pal->entries[k].r, pal->entries[k].g, pal->entries[k].b});
  return colours;
}
