// The emulated monitor's geometry: where each sync code and setting puts the picture.
#include "machine/monitor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/vga.h"

namespace {

// The frame's height in picture-pixel widths: a 4:3 frame is 240 high for
// 320 across; the square setting has no frame beyond the picture.
int frameRows(Monitor monitor) {
  return monitor == Monitor::Square ? kVgaHeight : kVgaWidth * 3 / 4;
}

// The scale of the largest frame of the monitor's shape that fits in the output.
double fitScale(Monitor monitor, int width, int height) {
  return std::min(static_cast<double>(width) / kVgaWidth,
                  static_cast<double>(height) / frameRows(monitor));
}

// Whole pixels are kept where they fill this much of the output's limiting side;
// below it the black border grows past what the sharpness is worth.
constexpr double kWholeFill = 0.9;

// Centred; a picture taller than its frame (the 350-line code) overhangs both edges.
MonitorRect centred(int pictureWidth, int pictureHeight, int width, int height) {
  return {(width - pictureWidth) / 2, (height - pictureHeight) / 2, pictureWidth, pictureHeight};
}

}  // namespace

MonitorAspect monitorPixelAspect(Monitor monitor, std::uint8_t miscOutput) {
  int num = 1, den = 1;
  switch (monitor) {
    case Monitor::Vga:
      // 400 lines in a frame sized for `lines`: 480 lines would fill 4:3 with square pixels.
      num = 480;
      den = vgaMonitorLines(miscOutput);
      break;
    case Monitor::Fill43:
      num = 6;  // 200 rows fill 240 pixel-widths of height
      den = 5;
      break;
    case Monitor::Square:
      break;
  }
  const int g = std::gcd(num, den);
  return {num / g, den / g};
}

MonitorRect monitorFrame(Monitor monitor, int scale) {
  return {0, 0, kVgaWidth * scale, frameRows(monitor) * scale};
}

MonitorRect monitorPicture(Monitor monitor, std::uint8_t miscOutput, int width, int height) {
  const MonitorAspect aspect = monitorPixelAspect(monitor, miscOutput);
  const int rows = frameRows(monitor);
  int pictureWidth, pictureHeight;
  // Whole factors: den * n across and num * n down keep the aspect exactly.
  const int n = std::min(width / (kVgaWidth * aspect.den), height / (rows * aspect.den));
  if (n >= 1) {
    pictureWidth = kVgaWidth * aspect.den * n;
    pictureHeight = kVgaHeight * aspect.num * n;
  } else {
    const double s = fitScale(monitor, width, height);
    pictureWidth = static_cast<int>(std::lround(kVgaWidth * s));
    pictureHeight = static_cast<int>(std::lround(kVgaHeight * aspect.value() * s));
  }
  return centred(pictureWidth, pictureHeight, width, height);
}

MonitorPlacement monitorPlacement(Monitor monitor, std::uint8_t miscOutput, int width, int height,
                                  MonitorScaling scaling) {
  const MonitorRect whole = monitorPicture(monitor, miscOutput, width, height);
  const bool isWhole = whole.width % kVgaWidth == 0 && whole.height % kVgaHeight == 0;
  const double s = fitScale(monitor, width, height);
  const double fill = whole.width / (kVgaWidth * s);
  if (isWhole && (scaling == MonitorScaling::Whole || fill >= kWholeFill))
    return {whole, whole.width / kVgaWidth, whole.height / kVgaHeight, false};
  const MonitorAspect aspect = monitorPixelAspect(monitor, miscOutput);
  const int pictureWidth = static_cast<int>(std::lround(kVgaWidth * s));
  const int pictureHeight = static_cast<int>(std::lround(kVgaHeight * aspect.value() * s));
  const MonitorRect r = centred(pictureWidth, pictureHeight, width, height);
  // The whole factors at or just above the picture's own: enlarging by them loses nothing,
  // and the linear step down from them blends no more than one output pixel at an edge.
  const int wholeX = std::max(1, (r.width + kVgaWidth - 1) / kVgaWidth);
  const int wholeY = std::max(1, (r.height + kVgaHeight - 1) / kVgaHeight);
  return {r, wholeX, wholeY, r.width % kVgaWidth != 0 || r.height % kVgaHeight != 0};
}

double monitorFill(Monitor monitor, int width, int height, const MonitorPlacement& placement) {
  return placement.picture.width / (kVgaWidth * fitScale(monitor, width, height));
}
