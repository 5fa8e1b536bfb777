#include <gtest/gtest.h>

#include "machine/monitor.h"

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
