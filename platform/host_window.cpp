// The window: shows the adapter the way a VGA monitor shows mode 0x13, and
// turns the keys pressed in it into DOS key codes.
//
// Each presented frame maps the 320 x 200 indices through the DAC into a
// streaming texture and stretches it, nearest neighbour, into the rectangle
// the emulated monitor gives (platform/monitor.h). The program never waits for
// the retrace, so presents are paced here: never more often than the display
// refreshes, and only when something changed or the window was uncovered.
#include "platform/host_window.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/hosts.h"
#include "platform/keyboard.h"
#include "platform/monitor.h"
#include "platform/png.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;

// SDL's video subsystem, from a successful SDL_InitSubSystem to the host's end.
struct SdlVideo {
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
};

void reportSdlFailure(const char* what) {
  std::fprintf(stderr, "rotozoom: %s: %s\n", what, SDL_GetError());
}

// Typed text arrives as UTF-8: one code per character.
void pushText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3F >> extra;
    ++p;
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
    if (const int code = keyboardCharacterCode(c); code >= 0)
      keyboardPush(static_cast<std::uint8_t>(code));
  }
}

// Keys without a character: their scan code after a 0, or 0 when they are not one of them.
std::uint8_t dosScan(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F10)
    return static_cast<std::uint8_t>(kScanF1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_UP:
      return kScanUp;
    case SDLK_DOWN:
      return kScanDown;
    case SDLK_LEFT:
      return kScanLeft;
    case SDLK_RIGHT:
      return kScanRight;
    case SDLK_HOME:
      return kScanHome;
    case SDLK_END:
      return kScanEnd;
    case SDLK_PAGEUP:
      return kScanPageUp;
    case SDLK_PAGEDOWN:
      return kScanPageDown;
    case SDLK_INSERT:
      return kScanInsert;
    case SDLK_DELETE:
      return kScanDelete;
    default:
      return 0;
  }
}

// The first rotozoom-NNNN.png not yet in `folder` (empty: the current
// folder); empty when all are.
std::string nextScreenshotName(const std::string& folder) {
  for (int n = 0; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "rotozoom-%04d.png", n);
    const std::string path = folder.empty() ? name : folder + "/" + name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return path;
  }
  return {};
}

class WindowHost : public Host {
 public:
  explicit WindowHost(const Options& options)
      : video_(std::make_unique<SdlVideo>()), options_(options) {}

  void modeSet(const VgaAdapter& vga) override {
    miscOutput_ = vga.miscOutput;
    if (vga.mode == kVgaModeGraphics) {
      if (!window_) open();
      needsRedraw_ = true;
    } else {
      close();  // the text console is the terminal's again
    }
  }

  void syncChanged(const VgaAdapter& vga) override {
    miscOutput_ = vga.miscOutput;
    needsRedraw_ = true;
  }

  void service(const VgaAdapter& vga, int waitMs) override {
    if (waitMs == 0) ++framesThisSecond_;  // the program tests for a key once per frame
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, vga);
    if (waitMs > 0 && !keyboardHasCode()) {
      presentIfDue(vga);
      if (SDL_WaitEventTimeout(&event, waitMs)) {
        handle(event, vga);
        while (SDL_PollEvent(&event)) handle(event, vga);
      }
    }
    presentIfDue(vga);
    updateTitle();
  }

  SDL_Window* window() const { return window_.get(); }
  long presents() const { return presents_; }

 private:
  void open() {
    int scale = options_.scale;
    MonitorRect frame = monitorFrame(options_.monitor, scale);
    // A first size larger than the desktop would open a window that cannot be seen whole.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
      while (scale > 1 && (frame.width > usable.w || frame.height > usable.h))
        frame = monitorFrame(options_.monitor, --scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("rotozoom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   frame.width, frame.height, flags));
    if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (renderer_)
      texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kVgaWidth, kVgaHeight));
    if (!texture_) {
      reportSdlFailure(!window_     ? "cannot open a window"
                       : !renderer_ ? "cannot draw in the window"
                                    : "cannot make a texture");
      close();
      keyboardRequestQuit();  // nothing to show and nowhere to type: let the program end
      return;
    }
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_.get(), kVgaWidth, kVgaHeight);
    SDL_StartTextInput();

    SDL_DisplayMode mode;
    const int hz = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60;
    presentPeriod_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    nextPresent_ = Clock::now();
    secondStart_ = Clock::now();
    framesThisSecond_ = 0;
    needsRedraw_ = true;
  }

  void close() {
    texture_.reset();
    renderer_.reset();
    window_.reset();
  }

  void handle(const SDL_Event& event, const VgaAdapter& vga) {
    switch (event.type) {
      case SDL_QUIT:
        keyboardRequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
          keyboardRequestQuit();
        else
          needsRedraw_ = true;  // uncovered, resized, shown: the old frame may be gone
        break;
      case SDL_TEXTINPUT:
        pushText(event.text.text);
        break;
      case SDL_KEYDOWN:
        keyDown(event.key, vga);
        break;
      default:
        break;
    }
  }

  // Printable keys are taken from their text input, which follows the key
  // press; here come the window's own keys and those without a character.
  void keyDown(const SDL_KeyboardEvent& key, const VgaAdapter& vga) {
    const SDL_Keycode sym = key.keysym.sym;
    const bool alt = key.keysym.mod & KMOD_ALT;
    const bool ctrl = key.keysym.mod & KMOD_CTRL;
    if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
      if (!key.repeat) toggleFullscreen();
      return;
    }
    if (sym == SDLK_F12) {
      if (!key.repeat) saveScreen(vga);
      return;
    }
    if (ctrl && sym == SDLK_c) {
      keyboardRequestQuit();
      return;
    }
    if (ctrl && sym >= SDLK_a && sym <= SDLK_z) {  // control codes 1..26; no text comes with them
      keyboardPush(static_cast<std::uint8_t>(sym - SDLK_a + 1));
      return;
    }
    switch (sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        keyboardPush(kKeyEnter);
        return;
      case SDLK_ESCAPE:
        keyboardPush(kKeyEscape);
        return;
      case SDLK_BACKSPACE:
        keyboardPush(kKeyBackspace);
        return;
      case SDLK_TAB:
        keyboardPush(kKeyTab);
        return;
      default:
        break;
    }
    if (const std::uint8_t scan = dosScan(sym)) keyboardPushScan(scan);
  }

  void toggleFullscreen() {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      reportSdlFailure("cannot switch full screen");
    needsRedraw_ = true;
  }

  // The screen as the adapter holds it, 320 x 200 with the DAC's colours,
  // and the shape of the pixels as this monitor shows them.
  void saveScreen(const VgaAdapter& vga) {
    const std::string name = nextScreenshotName(options_.saveFolder);
    if (name.empty()) {
      std::fprintf(stderr, "rotozoom: cannot save the screen: rotozoom-0000..9999.png all exist\n");
      return;
    }
    std::string error;
    const double aspect = monitorPixelAspect(options_.monitor, miscOutput_).value();
    if (writeIndexedPng(name, vga.memory, vga.dac, aspect, error))
      std::fprintf(stderr, "rotozoom: saved %s\n", name.c_str());
    else
      std::fprintf(stderr, "rotozoom: cannot save the screen: %s\n", error.c_str());
  }

  bool screenChanged(const VgaAdapter& vga) const {
    return std::memcmp(shownPixels_, vga.memory, kVgaScreenBytes) != 0 ||
           std::memcmp(shownDac_, vga.dac, sizeof shownDac_) != 0;
  }

  void presentIfDue(const VgaAdapter& vga) {
    if (!window_) return;
    const auto now = Clock::now();
    if (now < nextPresent_) return;
    if (!needsRedraw_ && !screenChanged(vga)) return;
    present(vga);
    // Keep the display's rhythm, so that a program a little faster than the
    // refresh still gets every refresh; after a pause start counting afresh.
    nextPresent_ += presentPeriod_;
    if (nextPresent_ < now) nextPresent_ = now + presentPeriod_;
  }

  void present(const VgaAdapter& vga) {
    std::uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
      colour[i] = 0xFF000000u | std::uint32_t{vgaIntensity8(vga.dac[i].red)} << 16 |
                  std::uint32_t{vgaIntensity8(vga.dac[i].green)} << 8 |
                  vgaIntensity8(vga.dac[i].blue);
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
      if (!drawFailed_) reportSdlFailure("cannot draw the screen");
      drawFailed_ = true;
      return;
    }
    for (int row = 0; row < kVgaHeight; ++row) {
      const std::uint8_t* in = vga.memory + row * kVgaWidth;
      auto* out =
          reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + row * pitch);
      for (int x = 0; x < kVgaWidth; ++x) out[x] = colour[in[x]];
    }
    SDL_UnlockTexture(texture_.get());

    int width, height;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const MonitorRect r = monitorPicture(options_.monitor, miscOutput_, width, height);
    const SDL_Rect dest{r.x, r.y, r.width, r.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dest);
    SDL_RenderPresent(renderer_.get());

    std::memcpy(shownPixels_, vga.memory, kVgaScreenBytes);
    std::memcpy(shownDac_, vga.dac, sizeof shownDac_);
    needsRedraw_ = false;
    ++presents_;
  }

  void updateTitle() {
    if (!window_) return;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - secondStart_).count();
    if (elapsed < 1.0) return;
    char title[64];
    std::snprintf(title, sizeof title, "rotozoom \u2014 %ld fps",
                  std::lround(framesThisSecond_ / elapsed));
    SDL_SetWindowTitle(window_.get(), title);
    framesThisSecond_ = 0;
    secondStart_ = now;
  }

  std::unique_ptr<SdlVideo> video_;  // first in, last out: the SDL objects below need it
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;

  Options options_;
  std::uint8_t miscOutput_ = kVgaMiscMode13;  // the sync code the monitor last saw
  std::uint8_t shownPixels_[kVgaScreenBytes] = {};
  VgaDacEntry shownDac_[256] = {};
  bool needsRedraw_ = true;
  bool drawFailed_ = false;
  Clock::duration presentPeriod_{};
  Clock::time_point nextPresent_{};
  Clock::time_point secondStart_{};
  long framesThisSecond_ = 0;
  long presents_ = 0;
};

WindowHost* asWindowHost(Host& host) {
  return dynamic_cast<WindowHost*>(&host);
}

}  // namespace

std::unique_ptr<Host> makeWindowHost(const Options& options, std::string& error) {
  // X11 converts the title through the C library's character type; the
  // default "C" locale cannot carry the title's dash, and the window manager
  // would keep showing the first title.
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // Ctrl-C, SIGTERM and SIGHUP are the machine's own quit request already.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // With only an X display there is no point probing for Wayland first: the
  // probe prints complaints of its own when it finds nothing.
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (!(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  auto host = std::make_unique<WindowHost>(options);
  // Without a display SDL may settle for a driver that shows nothing; only
  // take one of those when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    error = std::string("no display to open a window on (SDL found only its \"") + driver +
            "\" driver)";
    return nullptr;
  }
  return host;
}

SDL_Window* windowHostWindow(Host& host) {
  WindowHost* w = asWindowHost(host);
  return w ? w->window() : nullptr;
}

long windowHostPresents(Host& host) {
  WindowHost* w = asWindowHost(host);
  return w ? w->presents() : 0;
}
