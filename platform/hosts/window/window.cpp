// The window: shows the adapter the way a VGA monitor shows mode 0x13, and
// turns the keys pressed in it into DOS key codes.
//
// Each presented frame maps the 320 x 200 indices through the DAC into a
// streaming texture and stretches it into the rectangle the emulated monitor
// gives (machine/monitor.h): nearest neighbour where each picture pixel is a
// whole number of window pixels; elsewhere (a window maximised or in full
// screen at a size no whole scale nearly fills) nearest neighbour into a
// target texture at the whole scale just above, which is drawn into the
// rectangle with linear filtering, so that every pixel is its exact share
// and only the window pixels astride an edge blend two of them. A program need not wait for
// the retrace (the demonstration never does), so presents are paced here: in
// step with the display's refresh where the driver offers vsync, never more
// often than it refreshes, never holding the machine back
// (machine/pacing.h), and only when something changed or the window
// was uncovered.
//
// The window is made, hidden, when the host starts, so that a display that
// cannot give one is a failure to start; mode 0x13 shows it, mode 3 hides it.
#include "hosts/window/window.h"

#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/colour.h"
#include "hosts/hosts.h"
#include "keys.h"
#include "library_output.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/monitor.h"
#include "machine/pacing.h"
#include "screenshot.h"
#include "sdl_start.h"
#include "window_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

int reportedRefreshForTests = 0;

class WindowHost : public Host {
 public:
  WindowHost(const HostSettings& settings, std::unique_ptr<SdlVideo> video)
      : video_(std::move(video)), settings_(settings) {}

  void modeSet(const VgaAdapter& vga) override {
    miscOutput_ = vga.miscOutput;
    if (vga.mode == kVgaModeGraphics) {
      if (!shown_) show();
      needsRedraw_ = true;
    } else if (shown_) {
      sdl2().SDL_HideWindow(window_.get());  // the text console is the terminal's again
      sdl2().SDL_StopTextInput();
      shown_ = false;
    }
  }

  void frameEnded(const VgaAdapter& vga) override {
    ++framesThisSecond_;  // the program tests for a key once per frame
    takeEvents(vga);
    presentIfDue(vga);
    updateTitle();
  }

  void waitForKey(const VgaAdapter& vga, int ms) override {
    takeEvents(vga);
    if (!keyboardHasCode()) {
      presentIfDue(vga);
      SDL_Event event;
      if (sdl2().SDL_WaitEventTimeout(&event, ms)) {
        handle(event, vga);
        takeEvents(vga);
      }
    }
    presentIfDue(vga);
    updateTitle();
  }

  int displayRefreshHz() const override { return refreshHz_; }

  // The machine's speed changed (to this display's rate, with --fps
  // display): the schedule is made afresh for it.
  void speedSet(int fps) override {
    machineFps_ = fps;
    if (shown_) followRefreshRate();
  }

  SDL_Window* window() const { return shown_ ? window_.get() : nullptr; }
  long presents() const { return presents_; }

  // The window, hidden, its renderer and its texture. False with the reason.
  bool open(std::string& error) {
    int scale = settings_.scale;
    MonitorRect frame = monitorFrame(settings_.monitor, scale);
    // A first size larger than the desktop would open a window that cannot be seen whole.
    SDL_Rect usable;
    if (sdl2().SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
      while (scale > 1 && (frame.width > usable.w || frame.height > usable.h))
        frame = monitorFrame(settings_.monitor, --scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // In step with the display where the driver can; a hint, since asking by
    // flag would pass over a renderer without it.
    sdl2().SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    LibraryOutput quiet;
    window_.reset(sdl2().SDL_CreateWindow(machineProgramName(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, frame.width, frame.height,
                                          flags));
    if (window_) renderer_.reset(sdl2().SDL_CreateRenderer(window_.get(), -1, 0));
    if (renderer_)
      texture_.reset(sdl2().SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, kVgaWidth, kVgaHeight));
    const std::string said = quiet.take();
    if (!texture_) {
      error = std::string(!window_     ? ""
                          : !renderer_ ? "cannot draw in it: "
                                       : "cannot make its texture: ") +
              sdlReason(said);
      return false;
    }
    SDL_RendererInfo info;
    const bool known = sdl2().SDL_GetRendererInfo(renderer_.get(), &info) == 0;
    vsync_ = known && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    targets_ = known && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    sdl2().SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    sdl2().SDL_SetWindowMinimumSize(window_.get(), kVgaWidth, kVgaHeight);
    windowedWidth_ = frame.width;
    windowedHeight_ = frame.height;
    return true;
  }

 private:
  // The window's events so far, and the adapter's new sync polarities.
  void takeEvents(const VgaAdapter& vga) {
    if (vga.miscOutput != miscOutput_) {
      // New sync polarities: the monitor sizes its picture afresh.
      miscOutput_ = vga.miscOutput;
      needsRedraw_ = true;
    }
    SDL_Event event;
    while (sdl2().SDL_PollEvent(&event)) handle(event, vga);
  }

  void show() {
    sdl2().SDL_ShowWindow(window_.get());
    if ((sdl2().SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) &&
        !windowManagerMakesFullScreen(window_.get())) {
      // --fullscreen with no window manager to make it so (toggleFullscreen).
      sdl2().SDL_SetWindowFullscreen(window_.get(), 0);
      coverDisplay();
    }
    sdl2().SDL_StartTextInput();
    shown_ = true;
    followRefreshRate();
    secondStart_ = Clock::now();
    framesThisSecond_ = 0;
    needsRedraw_ = true;
  }

  // The display's refresh rate as the driver reports it; 0 when it does not.
  int refreshRate() const {
    if (reportedRefreshForTests > 0) return reportedRefreshForTests;
    SDL_DisplayMode mode;
    if (sdl2().SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
      return mode.refresh_rate;
    const int display = sdl2().SDL_GetWindowDisplayIndex(window_.get());
    if (display >= 0 && sdl2().SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
        mode.refresh_rate > 0)
      return mode.refresh_rate;
    return 0;
  }

  // Presents at the display's rate, which it reports to the machine (--fps
  // display runs the machine at it).
  void followRefreshRate() {
    refreshHz_ = refreshRate();
    schedule_ =
        refreshSchedule(refreshHz_ > 0 ? refreshHz_ : 60, machineFps_, vsync_, Clock::now());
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
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED && shown_) followRefreshRate();
        break;
      case SDL_TEXTINPUT:
        windowPushText(event.text.text);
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
    if (ctrl && (sym == SDLK_c || sym == SDLK_PAUSE)) {  // Ctrl-C, Ctrl-Break
      keyboardRequestInterrupt();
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
    if (const std::uint8_t scan = windowDosScan(sym)) keyboardPushScan(scan);
  }

  // Full screen on and off. A window manager makes a window full screen when
  // asked; on an X server without one nobody does, and SDL, which takes the
  // display's size as the window's on the way in, would place the picture for
  // a window that never grew: only its corner would show. There the window
  // covers the display itself, and gets its place and size back on the way out.
  void toggleFullscreen() {
    if (!shown_) return;
    const Uint32 flags = sdl2().SDL_GetWindowFlags(window_.get());
    const bool full = coveringDisplay_ || (flags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!full) {
      sdl2().SDL_GetWindowSize(window_.get(), &windowedWidth_, &windowedHeight_);
      sdl2().SDL_GetWindowPosition(window_.get(), &windowedX_, &windowedY_);
      wasMaximised_ = flags & SDL_WINDOW_MAXIMIZED;
      if (!windowManagerMakesFullScreen(window_.get())) {
        coverDisplay();
        return;
      }
    } else if (coveringDisplay_) {
      sdl2().SDL_SetWindowSize(window_.get(), windowedWidth_, windowedHeight_);
      sdl2().SDL_SetWindowPosition(window_.get(), windowedX_, windowedY_);
      coveringDisplay_ = false;
      needsRedraw_ = true;
      return;
    }
    if (sdl2().SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) !=
        0)
      sdlReportFailure("cannot switch full screen");
    needsRedraw_ = true;
    if (!full) return;
    // A window manager that maximised the window before may hand it back
    // unmaximised, at the maximised size and moved: it is asked again.
    if (wasMaximised_) {
      sdl2().SDL_MaximizeWindow(window_.get());
      return;
    }
    // SDL waits for the window manager to give the old size back, and a
    // window that started in full screen on an X server without one keeps
    // the display's: asking for the size again makes SDL read back the size
    // the window has.
    int width, height;
    sdl2().SDL_GetWindowSize(window_.get(), &width, &height);
    if (width != windowedWidth_ || height != windowedHeight_)
      sdl2().SDL_SetWindowSize(window_.get(), windowedWidth_, windowedHeight_);
  }

  // Full screen where no window manager makes it: the window moved and
  // sized to the display's bounds, above the others.
  void coverDisplay() {
    SDL_Rect bounds;
    const int display = sdl2().SDL_GetWindowDisplayIndex(window_.get());
    if (display < 0 || sdl2().SDL_GetDisplayBounds(display, &bounds) != 0) {
      sdlReportFailure("cannot switch full screen");
      return;
    }
    sdl2().SDL_SetWindowPosition(window_.get(), bounds.x, bounds.y);
    sdl2().SDL_SetWindowSize(window_.get(), bounds.w, bounds.h);
    sdl2().SDL_RaiseWindow(window_.get());
    coveringDisplay_ = true;
    needsRedraw_ = true;
  }

  void saveScreen(const VgaAdapter& vga) {
    windowSaveScreen(settings_.saveFolder, settings_.monitor, vga);
  }

  void presentIfDue(const VgaAdapter& vga) {
    if (!shown_) return;
    const auto start = Clock::now();
    if (!refreshDue(schedule_, start)) return;
    if (!needsRedraw_ && shownChanges_ == vga.screenChanges) return;
    present(vga);
    refreshPresented(schedule_, start, Clock::now());
  }

  void present(const VgaAdapter& vga) {
    const std::array<std::uint32_t, 256> colour = dacShownPacked(vga.dac, kPackArgb);
    void* pixels;
    int pitch;
    if (sdl2().SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
      if (!drawFailed_) sdlReportFailure("cannot draw the screen");
      drawFailed_ = true;
      return;
    }
    for (int row = 0; row < kVgaHeight; ++row) {
      const std::uint8_t* in = vga.memory + row * kVgaWidth;
      auto* out =
          reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + row * pitch);
      for (int x = 0; x < kVgaWidth; ++x) out[x] = colour[in[x]];
    }
    sdl2().SDL_UnlockTexture(texture_.get());

    int width, height;
    sdl2().SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const MonitorPlacement placement =
        monitorPlacement(settings_.monitor, miscOutput_, width, height, settings_.scaling);
    const MonitorRect& r = placement.picture;
    const SDL_Rect dest{r.x, r.y, r.width, r.height};
    SDL_Texture* source = placement.smooth ? enlarged(placement) : texture_.get();
    sdl2().SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    sdl2().SDL_RenderClear(renderer_.get());
    sdl2().SDL_RenderCopy(renderer_.get(), source, nullptr, &dest);
    sdl2().SDL_RenderPresent(renderer_.get());

    shownChanges_ = vga.screenChanges;
    // The drawable may take the window's new size only at the swap after it
    // changed: a frame drawn at a new size is drawn once more.
    needsRedraw_ = width != presentedWidth_ || height != presentedHeight_;
    presentedWidth_ = width;
    presentedHeight_ = height;
    ++presents_;
  }

  // The screen enlarged nearest neighbour by the placement's whole factors,
  // in a texture that is filtered linearly when drawn; the screen's own
  // texture where the renderer has no target textures or cannot make one.
  SDL_Texture* enlarged(const MonitorPlacement& placement) {
    const int width = kVgaWidth * placement.wholeX, height = kVgaHeight * placement.wholeY;
    if (!targets_) return texture_.get();
    if (!enlarged_ || enlargedWidth_ != width || enlargedHeight_ != height) {
      enlarged_.reset(sdl2().SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_TARGET, width, height));
      if (!enlarged_) {
        targets_ = false;  // not again for every frame
        return texture_.get();
      }
      sdl2().SDL_SetTextureScaleMode(enlarged_.get(), SDL_ScaleModeLinear);
      enlargedWidth_ = width;
      enlargedHeight_ = height;
    }
    if (sdl2().SDL_SetRenderTarget(renderer_.get(), enlarged_.get()) != 0) return texture_.get();
    sdl2().SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    sdl2().SDL_SetRenderTarget(renderer_.get(), nullptr);
    return enlarged_.get();
  }

  // The program's name, and once a second the frames it ran in that second;
  // a picture held while the program waits for a key has no rate to show.
  void updateTitle() {
    if (!shown_) return;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - secondStart_).count();
    if (elapsed < 1.0) return;
    std::string title = machineProgramName();
    if (framesThisSecond_ > 0)
      title += " \u2014 " + std::to_string(std::lround(framesThisSecond_ / elapsed)) + " fps";
    sdl2().SDL_SetWindowTitle(window_.get(), title.c_str());
    framesThisSecond_ = 0;
    secondStart_ = now;
  }

  std::unique_ptr<SdlVideo> video_;  // first in, last out: the SDL objects below need it
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  TexturePtr enlarged_;  // the screen at whole factors, for a fractional scale
  int enlargedWidth_ = 0, enlargedHeight_ = 0;
  // The window's place and size before full screen (at first, its first size).
  int windowedX_ = SDL_WINDOWPOS_CENTERED, windowedY_ = SDL_WINDOWPOS_CENTERED;
  int windowedWidth_ = 0, windowedHeight_ = 0;
  bool wasMaximised_ = false;     // before full screen
  bool coveringDisplay_ = false;  // full screen made by hand, with no window manager

  HostSettings settings_;
  std::uint8_t miscOutput_ = kVgaMiscMode13;  // the sync code the monitor last saw
  std::uint64_t shownChanges_ = 0;            // the screen presented (VgaAdapter::screenChanges)
  bool shown_ = false;
  bool vsync_ = false;
  bool targets_ = false;  // the renderer draws into textures
  bool needsRedraw_ = true;
  int presentedWidth_ = 0, presentedHeight_ = 0;  // the output's size at the last present
  bool drawFailed_ = false;
  RefreshSchedule schedule_{};
  int refreshHz_ = 0;   // the display's, as the driver reports it; 0: it does not
  int machineFps_ = 0;  // the machine's speed, as it last told (speedSet)
  Clock::time_point secondStart_{};
  long framesThisSecond_ = 0;
  long presents_ = 0;
};

WindowHost* asWindowHost(Host& host) {
  return dynamic_cast<WindowHost*>(&host);
}

}  // namespace

std::unique_ptr<Host> makeWindowHost(const HostSettings& settings, std::string& error) try {
  // X11 converts the title through the C library's character type; the
  // default "C" locale cannot carry the title's dash, and the window manager
  // would keep showing the first title.
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // SDL2 is opened here, the first time a run asks for a window.
  if (!sdl2Load(error)) return nullptr;
  // Ctrl-C, SIGTERM and SIGHUP are the machine's own quit request already.
  sdl2().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdlAddressSpaceLimited()) {
    sdl2().SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    sdl2().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto video = std::make_unique<SdlVideo>();  // made first: it ends what starts below
  if (!sdlStartVideo(error)) return nullptr;
  // Without a display SDL may settle for a driver that shows nothing; only
  // take one of those when asked for by name.
  const char* driver = sdl2().SDL_GetCurrentVideoDriver();
  const char* asked = sdl2().SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    error = std::string("no display to open a window on (SDL found only its \"") + driver +
            "\" driver)";
    return nullptr;
  }
  auto host = std::make_unique<WindowHost>(settings, std::move(video));
  if (!host->open(error)) return nullptr;
  return host;
} catch (const std::bad_alloc&) {
  error = "out of memory";
  return nullptr;
}

SDL_Window* windowHostWindow(Host& host) {
  WindowHost* w = asWindowHost(host);
  return w ? w->window() : nullptr;
}

long windowHostPresents(Host& host) {
  WindowHost* w = asWindowHost(host);
  return w ? w->presents() : 0;
}

void windowHostAssumeRefreshRate(int hz) {
  reportedRefreshForTests = hz;
}
