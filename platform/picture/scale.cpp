// The screen's geometry for a picture.
#include "scale.h"

#include <algorithm>
#include <cmath>

#include "machine/monitor.h"
#include "machine/vga.h"

namespace {

constexpr int kWidth = kVgaWidth, kHeight = kVgaHeight;
// The sync code the program sets before it shows the picture (the 480-line
// code on top of mode 0x13): with the vga monitor its pixels are square.
constexpr std::uint8_t kProgramMiscOutput = kVgaMisc480Lines;

}  // namespace

PicturePlacement picturePlace(int width, int height, const PictureSettings& settings) {
  const double aspect = monitorPixelAspect(settings.monitor, kProgramMiscOutput).value();
  // The screen as the monitor shows it, measured in widths of one of its pixels.
  const double screenW = kWidth, screenH = kHeight * aspect;
  PicturePlacement p{};
  if (settings.fit == PictureFit::Cover) {
    const double scale = std::max(screenW / width, screenH / height);
    p.sw = std::min<double>(width, screenW / scale);
    p.sh = std::min<double>(height, screenH / scale);
    p.sx = (width - p.sw) / 2;
    p.sy = (height - p.sh) / 2;
    p.dw = kWidth;
    p.dh = kHeight;
  } else {
    const double scale = std::min(screenW / width, screenH / height);
    p.sw = width;
    p.sh = height;
    p.dw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kWidth);
    p.dh = std::clamp(static_cast<int>(std::lround(height * scale / aspect)), 1, kHeight);
    p.dx = (kWidth - p.dw) / 2;
    p.dy = (kHeight - p.dh) / 2;
  }
  return p;
}
