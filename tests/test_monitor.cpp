// The monitor's geometry: where the picture lies in an output of any size,
// and a pixel's shape, for each monitor setting and sync code.
#include <gtest/gtest.h>

#include <algorithm>

#include "machine/monitor.h"
#include "machine/vga.h"

namespace {

constexpr std::uint8_t k400Lines = 0x63;  // what the mode 0x13 set loads
constexpr std::uint8_t k480Lines = 0xE3;  // what the program writes after it
constexpr std::uint8_t k350Lines = 0xA3;

struct PictureCase {
  Monitor monitor;
  std::uint8_t misc;
  int width, height;
  MonitorRect expected;
};

const char* name(Monitor m) {
  return m == Monitor::Vga ? "vga" : m == Monitor::Fill43 ? "4:3" : "square";
}

TEST(Monitor, PictureRectangleForEachSettingSyncCodeAndOutputSize) {
  const PictureCase cases[] = {
      // The 400-line code: 1.2-tall pixels, exactly 5 x 6 output pixels each.
      {Monitor::Vga, k400Lines, 1600, 1200, {0, 0, 1600, 1200}},
      {Monitor::Vga, k400Lines, 3300, 2500, {50, 50, 3200, 2400}},
      // Whole factors win over filling a larger window by a fraction.
      {Monitor::Vga, k400Lines, 2000, 1500, {200, 150, 1600, 1200}},
      // Too small for 5 x 6: the frame fills by a fraction (3 x 3.6 at the default size).
      {Monitor::Vga, k400Lines, 960, 720, {0, 0, 960, 720}},
      {Monitor::Vga, k400Lines, 1000, 500, {166, 0, 667, 500}},
      // The 480-line code: square pixels, bands of 40 picture rows' worth.
      {Monitor::Vga, k480Lines, 1600, 1200, {0, 100, 1600, 1000}},
      {Monitor::Vga, k480Lines, 960, 720, {0, 60, 960, 600}},
      {Monitor::Vga, k480Lines, 1001, 777, {20, 88, 960, 600}},
      {Monitor::Vga, k480Lines, 1920, 1080, {320, 140, 1280, 800}},
      {Monitor::Vga, k480Lines, 200, 150, {0, 12, 200, 125}},
      // The 350-line code: the 400 lines overhang the frame top and bottom.
      {Monitor::Vga, k350Lines, 960, 720, {0, -51, 960, 823}},
      // 4:3 ignores the code.
      {Monitor::Fill43, k480Lines, 960, 720, {0, 0, 960, 720}},
      {Monitor::Fill43, k400Lines, 1600, 1200, {0, 0, 1600, 1200}},
      {Monitor::Fill43, k480Lines, 1920, 1080, {240, 0, 1440, 1080}},
      // Square: no 4:3 correction and no bands of its own.
      {Monitor::Square, k480Lines, 960, 600, {0, 0, 960, 600}},
      {Monitor::Square, k400Lines, 960, 720, {0, 60, 960, 600}},
      {Monitor::Square, k480Lines, 1920, 1080, {160, 40, 1600, 1000}},
  };
  for (const PictureCase& c : cases) {
    const MonitorRect r = monitorPicture(c.monitor, c.misc, c.width, c.height);
    EXPECT_EQ(r, c.expected) << name(c.monitor) << " misc 0x" << std::hex << int(c.misc) << std::dec
                             << " in " << c.width << "x" << c.height << ": got " << r.x << ","
                             << r.y << " " << r.width << "x" << r.height;
  }
}

struct PlacementCase {
  const char* what;
  Monitor monitor;
  std::uint8_t misc;
  int width, height;  // the output, in device pixels
  MonitorScaling scaling;
  MonitorPlacement expected;
};

TEST(Monitor, PlacementKeepsWholePixelsThatNearlyFillElseFillsSharply) {
  constexpr auto sharp = MonitorScaling::Sharp, whole = MonitorScaling::Whole;
  const PlacementCase cases[] = {
      // Whole factors that fill 90 % or more stay.
      {"960 x 720 window",
       Monitor::Vga,
       k480Lines,
       960,
       720,
       sharp,
       {{0, 60, 960, 600}, 3, 3, false}},
      {"1366 x 737 stage",
       Monitor::Vga,
       k480Lines,
       1366,
       737,
       sharp,
       {{203, 68, 960, 600}, 3, 3, false}},  // 3 of 3.07
      // An embed of 480 x 300 (x1 of 1.25: 80 %) and a laptop's 1366 x 626 stage (x2 of 2.6).
      {"480 x 300 embed",
       Monitor::Vga,
       k480Lines,
       480,
       300,
       sharp,
       {{40, 25, 400, 250}, 2, 2, true}},
      {"1366 x 626 stage",
       Monitor::Vga,
       k480Lines,
       1366,
       626,
       sharp,
       {{265, 52, 835, 522}, 3, 3, true}},
      // Full screen at 1920 x 1080: x4 of 4.5 fills 89 %.
      {"1920 x 1080 full screen",
       Monitor::Vga,
       k480Lines,
       1920,
       1080,
       sharp,
       {{240, 90, 1440, 900}, 5, 5, true}},
      {"1366 x 626 stage, whole",
       Monitor::Vga,
       k480Lines,
       1366,
       626,
       whole,
       {{363, 113, 640, 400}, 2, 2, false}},
      // Device pixel ratio 1.25 of a 1000 x 669 stage (x3 of 3.48), 1.5 of 800 x 569 (x3
      // of 3.55), 1.5 of 1000 x 669 (x4 of 4.18); a phone's stage of 844 x 338 at 3 (x4 of 4.23).
      {"1250 x 836", Monitor::Vga, k480Lines, 1250, 836, sharp, {{67, 69, 1115, 697}, 4, 4, true}},
      {"1200 x 853", Monitor::Vga, k480Lines, 1200, 853, sharp, {{31, 71, 1137, 711}, 4, 4, true}},
      {"1500 x 1004",
       Monitor::Vga,
       k480Lines,
       1500,
       1004,
       sharp,
       {{110, 102, 1280, 800}, 4, 4, false}},
      {"2532 x 1014 phone",
       Monitor::Vga,
       k480Lines,
       2532,
       1014,
       sharp,
       {{626, 107, 1280, 800}, 4, 4, false}},
      // The 400-line code and 4:3: 1.2-tall pixels are whole only at 5 x 6 and up.
      {"4:3 in 960 x 720",
       Monitor::Fill43,
       k480Lines,
       960,
       720,
       sharp,
       {{0, 0, 960, 720}, 3, 4, true}},  // across whole, down 3.6: only rows blend
      {"4:3 in 1600 x 1200",
       Monitor::Fill43,
       k480Lines,
       1600,
       1200,
       sharp,
       {{0, 0, 1600, 1200}, 5, 6, false}},
      {"400 lines in 1920 x 1080, whole",
       Monitor::Vga,
       k400Lines,
       1920,
       1080,
       whole,
       {{240, 0, 1440, 1080}, 5, 6, true}},  // no whole scale fits: sharp all the same
      // Smaller than the picture: one whole factor, scaled down.
      {"240 x 420 embed",
       Monitor::Vga,
       k480Lines,
       240,
       420,
       sharp,
       {{0, 135, 240, 150}, 1, 1, true}},
      // Square pixels with no frame of their own: x3 of 3.125.
      {"square in 1000 x 669",
       Monitor::Square,
       k480Lines,
       1000,
       669,
       sharp,
       {{20, 34, 960, 600}, 3, 3, false}},
      {"square in 1000 x 500",
       Monitor::Square,
       k480Lines,
       1000,
       500,
       sharp,
       {{100, 0, 800, 500}, 3, 3, true}},
  };
  for (const PlacementCase& c : cases) {
    const MonitorPlacement p = monitorPlacement(c.monitor, c.misc, c.width, c.height, c.scaling);
    const MonitorRect& r = p.picture;
    EXPECT_EQ(p, c.expected) << c.what << ": got " << r.x << "," << r.y << " " << r.width << "x"
                             << r.height << " from x" << p.wholeX << " x" << p.wholeY
                             << (p.smooth ? " smooth" : " whole");
    // Either at least 90 % of the output's limiting side, or all of it.
    const double fill = monitorFill(c.monitor, c.width, c.height, p);
    EXPECT_GE(fill, p.smooth ? 0.995 : c.scaling == whole ? 0.0 : 0.9) << c.what;
    EXPECT_LE(fill, 1.001) << c.what;  // rounded to whole output pixels
    // The enlargement is the least whole one at or above the picture's scale.
    EXPECT_GE(p.wholeX * kVgaWidth, r.width) << c.what;
    EXPECT_LT((p.wholeX - 1) * kVgaWidth, std::max(r.width, kVgaWidth)) << c.what;
  }
}

TEST(Monitor, PixelAspectAndFirstFrame) {
  struct {
    Monitor monitor;
    std::uint8_t misc;
    int num, den;
  } aspects[] = {
      {Monitor::Vga, k400Lines, 6, 5},    {Monitor::Vga, k480Lines, 1, 1},
      {Monitor::Vga, k350Lines, 48, 35},  {Monitor::Fill43, k400Lines, 6, 5},
      {Monitor::Fill43, k480Lines, 6, 5}, {Monitor::Square, k400Lines, 1, 1},
  };
  for (const auto& a : aspects) {
    const MonitorAspect got = monitorPixelAspect(a.monitor, a.misc);
    EXPECT_EQ(got.num, a.num) << name(a.monitor) << " misc 0x" << std::hex << int(a.misc);
    EXPECT_EQ(got.den, a.den) << name(a.monitor) << " misc 0x" << std::hex << int(a.misc);
  }
  EXPECT_EQ(monitorFrame(Monitor::Vga, 3), (MonitorRect{0, 0, 960, 720}));
  EXPECT_EQ(monitorFrame(Monitor::Fill43, 5), (MonitorRect{0, 0, 1600, 1200}));
  EXPECT_EQ(monitorFrame(Monitor::Square, 3), (MonitorRect{0, 0, 960, 600}));
}

}  // namespace
