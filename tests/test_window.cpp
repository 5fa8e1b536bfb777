// The window host on SDL's offscreen driver: what it draws (read back from
// the renderer), which codes the keys give (events pushed into SDL's queue),
// its own keys, and how often it presents.
#include <SDL.h>
#include <gtest/gtest.h>
#if ROTOZOOM_HAVE_PNG
#include <png.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/status_line.h"
#include "hosts/hosts.h"
#include "hosts/window/window.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/monitor.h"
#include "machine/vga.h"
#include "platform/pc.h"
#include "record/png.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint8_t k400Lines = 0x63;
constexpr std::uint8_t k480Lines = 0xE3;

// Six bits widened as a VGA DAC's output is read on an eight-bit display.
std::uint32_t rgb8(const VgaDacEntry& e) {
  auto widen = [](std::uint32_t v) { return (v << 2) | (v >> 4); };
  return widen(e.red) << 16 | widen(e.green) << 8 | widen(e.blue);
}

// No entry is black, so every picture pixel stands out from the bands.
VgaDacEntry fixtureColour(int i) {
  return {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(i >> 2),
          static_cast<std::uint8_t>(32 + (i & 31))};
}

std::uint8_t fixturePixel(int x, int y) {
  return static_cast<std::uint8_t>(x * 7 + y * 13);
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);  // else the window surface itself uses GL
    machineReset();
  }
  void TearDown() override {
    machineReset();
    host.reset();
    windowHostAssumeRefreshRate(0);
  }

  void start(Monitor monitor = Monitor::Vga, int scale = 3) {
    HostSettings options;
    options.monitor = monitor;
    options.scale = scale;
    start(options);
  }

  void start(const HostSettings& options) {
    std::string error;
    host = makeWindowHost(options, error);
    ASSERT_TRUE(host) << error;
    machineAttach(host.get());
  }

  // The program's start: mode 0x13, the fixture's palette through the DAC
  // ports, the fixture's picture in video memory.
  void showPicture() {
    int10h(0x0013);
    outportb(kVgaDacWriteIndexPort, 0);
    for (int i = 0; i < 256; ++i) {
      const VgaDacEntry c = fixtureColour(i);
      outportb(kVgaDacDataPort, c.red);
      outportb(kVgaDacDataPort, c.green);
      outportb(kVgaDacDataPort, c.blue);
    }
    for (int y = 0; y < kVgaHeight; ++y)
      for (int x = 0; x < kVgaWidth; ++x) pcVideoMemory[y * kVgaWidth + x] = fixturePixel(x, y);
  }

  SDL_Window* window() { return windowHostWindow(*host); }

  // Services the host as the program's key test does until it has presented.
  void presentNow() {
    const long before = windowHostPresents(*host);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    machineNoteScreen();  // as before each hand-off of the machine's
    while (windowHostPresents(*host) == before && Clock::now() < deadline)
      host->waitForKey(vgaState(), 2);
    ASSERT_GT(windowHostPresents(*host), before) << "no frame presented";
  }

  struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
  };

  Shot readBack() {
    Shot s;
    SDL_Renderer* r = SDL_GetRenderer(window());
    EXPECT_NE(r, nullptr);
    SDL_GetRendererOutputSize(r, &s.width, &s.height);
    s.pixels.resize(static_cast<std::size_t>(s.width) * s.height);
    EXPECT_EQ(
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s.pixels.data(), s.width * 4), 0)
        << SDL_GetError();
    return s;
  }

  void resize(int width, int height) {
    SDL_SetWindowSize(window(), width, height);
    presentNow();
  }

  void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window());
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  void pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window());
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window());
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // Every code the keyboard holds after the host has taken its events.
  std::vector<int> codesAfterService() {
    machineNoteScreen();
    host->frameEnded(vgaState());
    std::vector<int> codes;
    while (keyboardHasCode() && !keyboardQuitRequested()) codes.push_back(keyboardTakeCode());
    return codes;
  }

  std::unique_ptr<Host> host;
};

TEST_F(WindowHostTest, OpensAtMode13AtItsFirstSizeAndClosesAtMode3) {
  struct {
    Monitor monitor;
    int scale, width, height;
  } cases[] = {
      {Monitor::Vga, 3, 960, 720}, {Monitor::Square, 3, 960, 600}, {Monitor::Fill43, 2, 640, 480}};
  for (const auto& c : cases) {
    start(c.monitor, c.scale);
    EXPECT_EQ(window(), nullptr) << "a window before the mode set";
    int10h(0x0013);
    ASSERT_NE(window(), nullptr);
    int w, h;
    SDL_GetWindowSize(window(), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_TRUE(SDL_GetWindowFlags(window()) & SDL_WINDOW_RESIZABLE);
    int10h(0x0003);
    EXPECT_EQ(window(), nullptr) << "the window outlived text mode";
    machineReset();
    host.reset();
  }
}

// Each case: the monitor setting, the sync code in port 0x3C2, the window's
// size, where the picture must be, and whether each picture pixel is a whole
// block of output pixels. Every output pixel is checked: outside the picture
// black; inside, where its square lies within one picture pixel, that
// pixel's colour, else a blend of the two or four it straddles (a sharp
// fractional scale, each pixel its exact share).
struct GeometryCase {
  Monitor monitor;
  std::uint8_t misc;
  int width, height;
  MonitorRect picture;
  int blockWidth, blockHeight;  // 0: scaled by a fraction
  MonitorScaling scaling = MonitorScaling::Sharp;
};

// The picture pixels (columns or rows) that output pixel `i` of a picture
// `pixels` across that fills `size` output pixels overlaps: first and last.
std::pair<int, int> footprint(int i, int size, int pixels) {
  const long first = static_cast<long>(i) * pixels / size;
  const long last = (static_cast<long>(i + 1) * pixels - 1) / size;
  return {static_cast<int>(first), static_cast<int>(last)};
}

// Whether `got` lies within the colours of the picture pixels it overlaps
// (each channel between their least and greatest), and is the one colour
// where it overlaps only one; linear filtering may round by one step.
bool sharpPixel(std::uint32_t got, std::pair<int, int> cols, std::pair<int, int> rows,
                const VgaAdapter& vga) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int low = 255, high = 0;
    for (int y = rows.first; y <= rows.second; ++y)
      for (int x = cols.first; x <= cols.second; ++x) {
        const int v = static_cast<int>(rgb8(vga.dac[fixturePixel(x, y)]) >> shift & 0xFF);
        low = std::min(low, v);
        high = std::max(high, v);
      }
    const int v = static_cast<int>(got >> shift & 0xFF);
    if (v < low - 1 || v > high + 1) return false;
  }
  return true;
}

TEST_F(WindowHostTest, ShowsTheDacColoursInTheMonitorsGeometry) {
  const GeometryCase cases[] = {
      {Monitor::Vga, k480Lines, 960, 720, {0, 60, 960, 600}, 3, 3},
      {Monitor::Vga, k400Lines, 960, 720, {0, 0, 960, 720}, 0, 0},
      {Monitor::Vga, k400Lines, 1600, 1200, {0, 0, 1600, 1200}, 5, 6},
      {Monitor::Vga, k480Lines, 1600, 1200, {0, 100, 1600, 1000}, 5, 5},
      {Monitor::Fill43, k480Lines, 960, 720, {0, 0, 960, 720}, 0, 0},
      {Monitor::Square, k400Lines, 1001, 777, {20, 88, 960, 600}, 3, 3},
      // x2 of 2.92 fills too little: filled sharply; with --whole-pixels x2 all the same.
      {Monitor::Vga, k480Lines, 1000, 700, {33, 58, 933, 583}, 0, 0},
      {Monitor::Vga, k480Lines, 1000, 700, {180, 150, 640, 400}, 2, 2, MonitorScaling::Whole},
      {Monitor::Square, k480Lines, 500, 260, {42, 0, 416, 260}, 0, 0},  // from x2 down to 1.3
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "monitor " << int(c.monitor) << ", misc 0x" << std::hex << int(c.misc)
                 << std::dec << ", " << c.width << "x" << c.height
                 << (c.scaling == MonitorScaling::Whole ? ", whole pixels" : ""));
    HostSettings options;
    options.monitor = c.monitor;
    options.scaling = c.scaling;
    start(options);
    showPicture();
    // The monitor follows the port write; the mode set alone loaded the 400-line code.
    if (c.misc != k400Lines) outportb(kVgaMiscOutputPort, c.misc);
    resize(c.width, c.height);
    const Shot s = readBack();
    ASSERT_EQ(s.width, c.width);
    ASSERT_EQ(s.height, c.height);
    const MonitorRect& p = c.picture;
    const VgaAdapter& vga = vgaState();
    long wrong = 0, blended = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        bool ok = s.at(x, y) == 0;
        if (inside && c.blockWidth) {
          ok = s.at(x, y) ==
               rgb8(vga.dac[fixturePixel((x - p.x) / c.blockWidth, (y - p.y) / c.blockHeight)]);
        } else if (inside) {
          const auto cols = footprint(x - p.x, p.width, kVgaWidth);
          const auto rows = footprint(y - p.y, p.height, kVgaHeight);
          ok = sharpPixel(s.at(x, y), cols, rows, vga);
          blended += cols.first != cols.second || rows.first != rows.second;
          // Centred within a fifth of a pixel of an edge across: a blend, not either side
          // (nearest neighbour would show one of them, an uneven column).
          const double edge = static_cast<double>(cols.second) * p.width / kVgaWidth;
          if (rows.first == rows.second && cols.first != cols.second &&
              std::abs(x - p.x + 0.5 - edge) < 0.2) {
            const std::uint32_t left = rgb8(vga.dac[fixturePixel(cols.first, rows.first)]);
            const std::uint32_t right = rgb8(vga.dac[fixturePixel(cols.second, rows.first)]);
            const int l = left >> 16 & 0xFF, r = right >> 16 & 0xFF, v = s.at(x, y) >> 16 & 0xFF;
            if (std::abs(l - r) >= 16) ok = ok && v > std::min(l, r) + 1 && v < std::max(l, r) - 1;
          }
        }
        if (!ok && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is 0x" << std::hex << s.at(x, y)
                        << (inside ? " inside" : " outside") << " the picture";
      }
    EXPECT_EQ(wrong, 0);
    // A sharp scale blends no more than one output pixel at each edge between picture pixels.
    EXPECT_LE(blended,
              static_cast<long>(p.width) * kVgaHeight + static_cast<long>(p.height) * kVgaWidth);
    // The corners show the picture's corners whatever the scale.
    EXPECT_EQ(s.at(p.x, p.y), rgb8(vga.dac[fixturePixel(0, 0)]));
    EXPECT_EQ(s.at(p.x + p.width - 1, p.y + p.height - 1), rgb8(vga.dac[fixturePixel(319, 199)]));
    machineReset();
    host.reset();
  }
}

TEST_F(WindowHostTest, SixBitDacValuesWidenToEightBits) {
  start();
  showPicture();
  // The top-left pixel's entry gets (63, 1, 32): 255, 4, 130 on the display.
  outportb(kVgaDacWriteIndexPort, fixturePixel(0, 0));
  outportb(kVgaDacDataPort, 63);
  outportb(kVgaDacDataPort, 1);
  outportb(kVgaDacDataPort, 32);
  outportb(kVgaMiscOutputPort, k480Lines);
  presentNow();
  EXPECT_EQ(readBack().at(0, 60), 0xFF0482u);
}

TEST_F(WindowHostTest, KeysGiveDosCodesCountedOnce) {
  start();
  showPicture();
  presentNow();
  struct KeyCase {
    const char* what;
    SDL_Keycode key;  // 0: none
    Uint16 mod;
    const char* text;  // the text input that follows the key press, if any
    std::vector<int> codes;
  };
  const KeyCase cases[] = {
      {"a", SDLK_a, KMOD_NONE, "a", {'a'}},
      {"shifted a", SDLK_a, KMOD_LSHIFT, "A", {'A'}},
      {"space", SDLK_SPACE, KMOD_NONE, " ", {' '}},
      {"e acute", 0, KMOD_NONE, "\xC3\xA9", {0x82}},
      {"two characters in one text", 0, KMOD_NONE, "x\xC2\xB1", {'x', 0xF1}},
      {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, {13}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, nullptr, {13}},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, nullptr, {27}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, {8}},
      {"Tab", SDLK_TAB, KMOD_NONE, nullptr, {9}},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, nullptr, {1}},
      {"Up", SDLK_UP, KMOD_NONE, nullptr, {0, 0x48}},
      {"Down", SDLK_DOWN, KMOD_NONE, nullptr, {0, 0x50}},
      {"Left", SDLK_LEFT, KMOD_NONE, nullptr, {0, 0x4B}},
      {"Right", SDLK_RIGHT, KMOD_NONE, nullptr, {0, 0x4D}},
      {"Home", SDLK_HOME, KMOD_NONE, nullptr, {0, 0x47}},
      {"End", SDLK_END, KMOD_NONE, nullptr, {0, 0x4F}},
      {"Page Up", SDLK_PAGEUP, KMOD_NONE, nullptr, {0, 0x49}},
      {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, nullptr, {0, 0x51}},
      {"Insert", SDLK_INSERT, KMOD_NONE, nullptr, {0, 0x52}},
      {"Delete", SDLK_DELETE, KMOD_NONE, nullptr, {0, 0x53}},
      {"F1", SDLK_F1, KMOD_NONE, nullptr, {0, 0x3B}},
      {"F10", SDLK_F10, KMOD_NONE, nullptr, {0, 0x44}},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}},
      {"Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, nullptr, {}},
      {"Alt alone", SDLK_LALT, KMOD_LALT, nullptr, {}},
      {"F11 is the window's", SDLK_F11, KMOD_NONE, nullptr, {}},
      {"Alt+Enter is the window's", SDLK_RETURN, KMOD_LALT, nullptr, {}},
  };
  for (const KeyCase& c : cases) {
    keyboardReset();
    if (c.key) pushKey(c.key, c.mod);
    if (c.text) pushText(c.text);
    EXPECT_EQ(codesAfterService(), c.codes) << c.what;
    EXPECT_FALSE(keyboardQuitRequested()) << c.what;
  }
}

// Ctrl-C and Ctrl-Break interrupt the run (it is to end as SIGINT ends it);
// closing the window ends it the ordinary way.
TEST_F(WindowHostTest, CtrlCAndClosingTheWindowAskToQuit) {
  start();
  showPicture();
  const struct {
    std::function<void()> way;
    bool interrupts;
  } cases[] = {
      {[&] { pushKey(SDLK_c, KMOD_LCTRL); }, true},
      {[&] { pushKey(SDLK_PAUSE, KMOD_RCTRL); }, true},
      {[&] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, false},
      {[&] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       },
       false},
  };
  for (const auto& c : cases) {
    keyboardReset();
    c.way();
    EXPECT_EQ(kbhit(), 1);
    EXPECT_TRUE(keyboardQuitRequested());
    EXPECT_EQ(keyboardInterruptRequested(), c.interrupts);
  }
}

TEST_F(WindowHostTest, F11AndAltEnterToggleFullScreen) {
  start();
  showPicture();
  auto full = [&] { return (SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
  EXPECT_FALSE(full());
  pushKey(SDLK_F11);
  kbhit();
  EXPECT_TRUE(full());
  pushKey(SDLK_RETURN, KMOD_RALT);
  kbhit();
  EXPECT_FALSE(full());
  EXPECT_EQ(kbhit(), 0) << "a window key reached the program";
}

#if ROTOZOOM_HAVE_PNG
// pHYs of a PNG file: pixels per unit across and down; false when it has none.
bool readPhys(const fs::path& path, png_uint_32& across, png_uint_32& down) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool has = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    int unit;
    has = png_get_pHYs(png, info, &across, &down, &unit) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return has;
}

TEST_F(WindowHostTest, F12SavesTheRawScreenAsTheNextFreePng) {
  const fs::path dir = fs::temp_directory_path() / ("rz-window-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  // A link that leads nowhere must not be followed, and someone's earlier shot not overwritten.
  fs::create_symlink("elsewhere.png", "rotozoom-0000.png");
  std::FILE* taken = std::fopen("rotozoom-0001.png", "wb");
  ASSERT_NE(taken, nullptr);
  std::fclose(taken);

  start();
  showPicture();
  outportb(kVgaMiscOutputPort, k480Lines);
  pushKey(SDLK_F12);
  EXPECT_EQ(kbhit(), 0) << "F12 reached the program";
  outportb(kVgaMiscOutputPort, k400Lines);
  pushKey(SDLK_F12);
  kbhit();

  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  VgaDacEntry dac[256];
  std::string error;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.png")) << "the shot went through the link";
  EXPECT_TRUE(fs::is_symlink(dir / "rotozoom-0000.png"));
  EXPECT_EQ(fs::file_size(dir / "rotozoom-0001.png"), 0u);
  for (const char* name : {"rotozoom-0002.png", "rotozoom-0003.png"}) {
    ASSERT_TRUE(readIndexedPng(dir / name, pixels.data(), dac, error)) << error;
    EXPECT_EQ(std::memcmp(pixels.data(), pcVideoMemory, kVgaScreenBytes), 0) << name;
    EXPECT_EQ(std::memcmp(dac, vgaState().dac, sizeof dac), 0) << name;
  }
  png_uint_32 across = 0, down = 0;
  EXPECT_FALSE(readPhys(dir / "rotozoom-0002.png", across, down)) << "480 lines: square pixels";
  ASSERT_TRUE(readPhys(dir / "rotozoom-0003.png", across, down)) << "400 lines: tall pixels";
  EXPECT_NEAR(static_cast<double>(across) / down, 1.2, 1e-3);

  fs::current_path(before);
  fs::remove_all(dir);
}
#else
TEST_F(WindowHostTest, F12WithoutLibpngSaysSoAndSavesNothing) {
  const fs::path dir = fs::temp_directory_path() / ("rz-window-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  start();
  showPicture();
  testing::internal::CaptureStderr();
  pushKey(SDLK_F12);
  EXPECT_EQ(kbhit(), 0) << "F12 reached the program";
  // Not found, or left out (-DROTOZOOM_WITH_PNG=OFF): minimal_build pins the second.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind(std::string(machineProgramName()) +
                           ": cannot save the screen: this build writes no PNG: libpng was ",
                       0),
            0u)
      << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_TRUE(fs::is_empty(dir));
  fs::current_path(before);
  fs::remove_all(dir);
}
#endif

// A program of one's own is shown under its own name: the title and F12's
// files. The title shows a rate only while frames flow: a held picture has none.
TEST_F(WindowHostTest, TitleAndScreenshotsCarryTheProgramsNameAndARateOnlyWhileItRuns) {
  const fs::path dir = fs::temp_directory_path() / ("rz-window-name-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  machineSetProgramName("/somewhere/bin/my_show");
  start();
  showPicture();
  EXPECT_STREQ(SDL_GetWindowTitle(window()), "my_show");
  // The program waits for a key, as the demonstration does while its picture shows.
  for (const auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(1100);)
    host->waitForKey(vgaState(), 10);
  EXPECT_STREQ(SDL_GetWindowTitle(window()), "my_show") << "a rate for a held picture";
  for (const auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::milliseconds(1100);)
    ASSERT_EQ(kbhit(), 0);
  const std::string title = SDL_GetWindowTitle(window());
  EXPECT_EQ(title.rfind("my_show \xE2\x80\x94 ", 0), 0u) << title;
  EXPECT_TRUE(title.ends_with(" fps")) << title;
#if ROTOZOOM_HAVE_PNG
  testing::internal::CaptureStderr();
  pushKey(SDLK_F12);
  kbhit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "my_show: saved \"my_show-0000.png\"\n");
  EXPECT_TRUE(fs::exists(dir / "my_show-0000.png"));
  // Said while a recording's progress shows: on a line of its own, not after it.
  testing::internal::CaptureStderr();
  statusLineShow("my_show: recording \"run.gif\": 2.0 s");
  pushKey(SDLK_F12);
  kbhit();
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "\r\x1b[Kmy_show: recording \"run.gif\": 2.0 s\r\x1b[Kmy_show: saved \"my_show-0001.png\"\n");
#endif
  machineSetProgramName("rotozoom");
  fs::current_path(before);
  fs::remove_all(dir);
}

// Refreshes of a display of `hz` in `seconds`, as SDL's offscreen driver
// times them: its simulated vsync waits whole milliseconds (16 for 60 Hz).
double refreshesIn(double seconds, int hz) {
  return seconds * 1000 / (1000 / hz);
}

TEST_F(WindowHostTest, PresentsAtMostAtTheRefreshRateAndRedrawsWhenUncovered) {
  start();
  showPicture();
  outportb(kVgaMiscOutputPort, k480Lines);
  SDL_DisplayMode mode;
  const int hz = SDL_GetWindowDisplayMode(window(), &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;

  // An unpaced frame loop: the screen changes between every two key tests.
  const long first = windowHostPresents(*host);
  const auto t0 = Clock::now();
  long frames = 0;
  while (Clock::now() - t0 < std::chrono::milliseconds(1100)) {
    ++pcVideoMemory[frames % kVgaScreenBytes];
    ASSERT_EQ(kbhit(), 0);
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const long presented = windowHostPresents(*host) - first;
  EXPECT_GE(presented, 1);
  EXPECT_LE(presented, refreshesIn(seconds, hz) + 2) << frames << " frames in " << seconds << " s";
  // The title counts the program's frames, once a second.
  const std::string title = SDL_GetWindowTitle(window());
  const std::string prefix = "rotozoom \xE2\x80\x94 ";
  ASSERT_EQ(title.rfind(prefix, 0), 0u) << title;
  ASSERT_TRUE(title.ends_with(" fps")) << title;
  const long fps = std::strtol(title.c_str() + prefix.size(), nullptr, 10);
  EXPECT_GT(fps, 0) << title;

  // A screen that stays the same is not presented again while the program waits...
  ++pcVideoMemory[0];
  presentNow();
  const long still = windowHostPresents(*host);
  for (int i = 0; i < 10; ++i) host->waitForKey(vgaState(), 10);
  EXPECT_EQ(windowHostPresents(*host), still);
  // ...until the window is uncovered.
  pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  presentNow();
}

TEST(WindowHostFactory, RefusesADriverThatShowsNothingUnlessAskedForIt) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
    unsetenv(names[i]);
  }
  std::string error;
  auto host = makeWindowHost(HostSettings{}, error);
  EXPECT_EQ(host, nullptr);
  EXPECT_FALSE(error.empty());
  for (int i = 0; i < 3; ++i)
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
}

TEST_F(WindowHostTest, FpsDisplayRunsTheMachineAtTheRefreshRateTheDriverReports) {
  struct Case {
    int reported;  // 0: none (SDL's offscreen driver reports none)
    bool fromDisplay;
    int fps;
  } const cases[] = {{50, true, 50}, {144, true, 144}, {0, true, 70}, {50, false, 70}};
  for (const Case& c : cases) {
    windowHostAssumeRefreshRate(c.reported);
    start();
    machineSetFps(70);  // as the program's start-up does (the default speed), before the mode set
    machineSetFpsFromDisplay(c.fromDisplay);
    int10h(0x0013);
    EXPECT_EQ(machineFps(), c.fps) << c.reported << " Hz reported";
    machineReset();
    host.reset();
  }
}

// SDL's offscreen driver waits for a refresh of its own at each present (a
// simulated vsync, at 60 Hz): the machine must not be held to that.
TEST_F(WindowHostTest, PresentingNeverHoldsTheMachineBack) {
  windowHostAssumeRefreshRate(60);
  start();
  machineSetFps(70);
  showPicture();
  presentNow();
  const long first = windowHostPresents(*host);
  const auto t0 = Clock::now();
  long frames = 0;
  while (Clock::now() - t0 < std::chrono::milliseconds(1500)) {
    ++pcVideoMemory[frames % kVgaScreenBytes];  // a new frame every time
    ASSERT_EQ(kbhit(), 0);
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const long presented = windowHostPresents(*host) - first;
  EXPECT_GE(frames / seconds, 64) << frames << " frames and " << presented << " presents in "
                                  << seconds << " s";
  EXPECT_LE(frames / seconds, 72);
  EXPECT_GE(presented / seconds, 40) << "refreshes left without a frame";
  EXPECT_LE(presented, refreshesIn(seconds, 60) + 2);
}

}  // namespace
