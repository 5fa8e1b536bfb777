// The window: shows the adapter the way a VGA monitor shows mode 0x13, and
// turns the keys pressed in it into DOS key codes.
//
// Each presented frame maps the 320 x 200 indices through the DAC into a
// streaming texture and stretches it, nearest neighbour, into the rectangle
// the emulated monitor gives (platform/hosts/monitor.h). The program never waits for
// the retrace, so presents are paced here: in step with the display's refresh
// where the driver offers vsync, never more often than it refreshes, never
// holding the machine back (platform/hosts/refresh.h), and only when something
// changed or the window was uncovered.
//
// The window is made, hidden, when the host starts, so that a display that
// cannot give one is a failure to start; mode 0x13 shows it, mode 3 hides it.
#include "platform/hosts/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/hosts/hosts.h"
#include "platform/hosts/utf8.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/quoted_name.h"
#include "platform/hosts/monitor.h"
#include "platform/record/png.h"
#include "platform/hosts/refresh.h"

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

int reportedRefreshForTests = 0;

// Holds back what the libraries under SDL write on standard error while it
// starts a driver or makes or destroys a window (a Wayland probe's complaint
// about XDG_RUNTIME_DIR, a GL loader's): nothing of theirs reaches the screen
// but inside a message of ours. It takes two descriptors; without them, or
// when not `held`, it holds nothing.
class LibraryOutput {
 public:
  explicit LibraryOutput(bool held = true) {
    if (!held) return;
    std::fflush(stderr);
    const int sink = memfd_create("rotozoom-library-output", MFD_CLOEXEC);
    if (sink < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(sink, STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      close(sink);
      return;
    }
    sink_ = sink;
  }
  LibraryOutput(const LibraryOutput&) = delete;
  LibraryOutput& operator=(const LibraryOutput&) = delete;
  ~LibraryOutput() { take(); }

  // Gives standard error back; what was written, its lines joined by "; ".
  std::string take() {
    if (sink_ < 0) return {};
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    char text[1024];
    const ssize_t n = pread(sink_, text, sizeof text, 0);
    close(sink_);
    sink_ = -1;
    std::string said;
    std::string line;
    for (ssize_t i = 0; i <= n; ++i) {
      if (i < n && text[i] != '\n') {
        line += text[i];
        continue;
      }
      if (line.find_first_not_of(" \t\r") != std::string::npos)
        said += (said.empty() ? "" : "; ") + line;
      line.clear();
    }
    return said;
  }

 private:
  int saved_ = -1;
  int sink_ = -1;
};

// SDL's video subsystem, from SDL_InitSubSystem to the host's end.
struct SdlVideo {
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    LibraryOutput quiet;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
};

// SDL's reason, and what the libraries said beside it.
std::string sdlReason(const std::string& librariesSaid) {
  std::string reason = SDL_GetError();
  if (!librariesSaid.empty()) reason += " (" + librariesSaid + ")";
  return reason;
}

// 0, or the error that keeps the process from a few more descriptors (a
// display connection and the driver's files take several at once).
int descriptorsShort() {
  std::vector<int> taken;
  int error = 0;
  while (taken.size() < 4) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      break;
    }
    taken.push_back(fd);
  }
  for (const int fd : taken) close(fd);
  return error == EMFILE || error == ENFILE ? error : 0;
}

// SDL says only "x11 not available" whatever kept it from the X server.
std::string xProblem() {
  if (const int error = descriptorsShort()) return std::strerror(error);
  const char* display = SDL_getenv("DISPLAY");
  if (!display || !*display) return "DISPLAY is not set";
  return std::string("no X server would take a connection at DISPLAY=") + display;
}

// Starts SDL's video on the displays the environment names: X, then Wayland
// (SDL's own order), or where SDL_VIDEODRIVER says. True with `video` started.
bool startVideo(std::string& error) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  std::vector<const char*> drivers;
  if (!(asked && *asked)) {
    if (x && *x) drivers.push_back("x11");
    if (wayland && *wayland) drivers.push_back("wayland");
  }
  if (drivers.empty()) drivers.push_back(nullptr);  // SDL_VIDEODRIVER or SDL's own choice
  for (const char* driver : drivers) {
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    LibraryOutput quiet;
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string said = quiet.take();
    // The two descriptors held for the libraries' output may be the ones the driver lacked.
    if (!started && descriptorsShort()) {
      said.clear();
      started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (started) return true;
    const char* tried = driver ? driver : asked;
    if (tried && !SDL_strcasecmp(tried, "x11")) said += (said.empty() ? "" : "; ") + xProblem();
    error += (error.empty() ? "" : "; ") + sdlReason(said);
  }
  return false;
}

// GL drivers reserve address space by the hundred megabytes, and the software
// one crashes when it cannot; under a limit on it SDL draws with its own
// renderer into a plain window surface, which needs a few.
bool addressSpaceLimited() {
  rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void reportSdlFailure(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", machineProgramName(), what, SDL_GetError());
}

// Typed text arrives as UTF-8: one code per character.
void pushText(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char u = utf8Next(text);
    if (u.bytes == 0) return;  // cut short: nothing more is coming with this event
    if (const int code = keyboardCharacterCode(u.c); u.c != kUtf8Broken && code >= 0)
      keyboardPush(static_cast<std::uint8_t>(code));
    text.remove_prefix(u.bytes);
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

// Creates the first NAME-NNNN.png (NAME the program's) that does not exist in
// `folder` (empty: the current folder), exclusively: an existing name, a link
// even when it leads nowhere, is never opened, so a shot can neither overwrite
// a file nor land where a link points. Null with the reason when none can be made.
std::FILE* createScreenshot(const std::string& folder, std::string& name, std::string& error) {
  const std::string program = machineProgramName();
  for (int n = 0; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string base = program + "-" + number + ".png";
    const std::string candidate = folder.empty() ? base : folder + "/" + base;
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = quotedName(candidate) + ": " + std::strerror(errno);
      return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
      error = quotedName(candidate) + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(candidate.c_str());
      return nullptr;
    }
    name = candidate;
    return file;
  }
  error = program + "-0000..9999.png all exist";
  return nullptr;
}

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
      SDL_HideWindow(window_.get());  // the text console is the terminal's again
      SDL_StopTextInput();
      shown_ = false;
    }
  }

  void service(const VgaAdapter& vga, int waitMs) override {
    if (waitMs == 0) ++framesThisSecond_;  // the program tests for a key once per frame
    if (vga.miscOutput != miscOutput_) {
      // New sync polarities: the monitor sizes its picture afresh.
      miscOutput_ = vga.miscOutput;
      needsRedraw_ = true;
    }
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

  SDL_Window* window() const { return shown_ ? window_.get() : nullptr; }
  long presents() const { return presents_; }

  // The window, hidden, its renderer and its texture. False with the reason.
  bool open(std::string& error) {
    int scale = settings_.scale;
    MonitorRect frame = monitorFrame(settings_.monitor, scale);
    // A first size larger than the desktop would open a window that cannot be seen whole.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
      while (scale > 1 && (frame.width > usable.w || frame.height > usable.h))
        frame = monitorFrame(settings_.monitor, --scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // In step with the display where the driver can; a hint, since asking by
    // flag would pass over a renderer without it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    LibraryOutput quiet;
    window_.reset(SDL_CreateWindow(machineProgramName(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, frame.width, frame.height, flags));
    if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (renderer_)
      texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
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
    vsync_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC);
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_.get(), kVgaWidth, kVgaHeight);
    return true;
  }

 private:
  void show() {
    SDL_ShowWindow(window_.get());
    SDL_StartTextInput();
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
    if (SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
      return mode.refresh_rate;
    const int display = SDL_GetWindowDisplayIndex(window_.get());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      return mode.refresh_rate;
    return 0;
  }

  // Presents at the display's rate and, with --fps display, the machine too.
  void followRefreshRate() {
    const int hz = refreshRate();
    if (settings_.fpsFromDisplay && hz > 0) machineSetFps(hz);
    schedule_ = refreshSchedule(hz > 0 ? hz : 60, machineFps(), vsync_, Clock::now());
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
    if (!shown_) return;
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      reportSdlFailure("cannot switch full screen");
    needsRedraw_ = true;
  }

  // The screen as the adapter holds it, 320 x 200 with the DAC's colours,
  // and the shape of the pixels as this monitor shows them.
  void saveScreen(const VgaAdapter& vga) {
    if (!pngSupported()) {
      std::fprintf(stderr,
                   "%s: cannot save the screen: this build writes no PNG: libpng was not found "
                   "when it was configured\n",
                   machineProgramName());
      return;
    }
    std::string name, error;
    std::FILE* file = createScreenshot(settings_.saveFolder, name, error);
    bool saved = false;
    if (file) {
      const double aspect = monitorPixelAspect(settings_.monitor, miscOutput_).value();
      saved = writeIndexedPng(file, name, vga.memory, vga.dac, aspect, error);
      if (std::fclose(file) != 0 && saved) {
        error = quotedName(name) + ": " + std::strerror(errno);
        saved = false;
      }
      if (!saved) ::unlink(name.c_str());  // ours, and only part of a picture
    }
    if (saved)
      std::fprintf(stderr, "%s: saved %s\n", machineProgramName(), quotedName(name).c_str());
    else
      std::fprintf(stderr, "%s: cannot save the screen: %s\n", machineProgramName(), error.c_str());
  }

  void presentIfDue(const VgaAdapter& vga) {
    if (!shown_) return;
    const auto start = Clock::now();
    if (!refreshDue(schedule_, start)) return;
    if (!needsRedraw_ && vgaSnapshotMatches(shownScreen_, vga)) return;
    present(vga);
    refreshPresented(schedule_, start, Clock::now());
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
    const MonitorRect r = monitorPicture(settings_.monitor, miscOutput_, width, height);
    const SDL_Rect dest{r.x, r.y, r.width, r.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dest);
    SDL_RenderPresent(renderer_.get());

    vgaTakeSnapshot(shownScreen_, vga);
    needsRedraw_ = false;
    ++presents_;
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
    SDL_SetWindowTitle(window_.get(), title.c_str());
    framesThisSecond_ = 0;
    secondStart_ = now;
  }

  std::unique_ptr<SdlVideo> video_;  // first in, last out: the SDL objects below need it
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;

  HostSettings settings_;
  std::uint8_t miscOutput_ = kVgaMiscMode13;  // the sync code the monitor last saw
  VgaSnapshot shownScreen_{};
  bool shown_ = false;
  bool vsync_ = false;
  bool needsRedraw_ = true;
  bool drawFailed_ = false;
  RefreshSchedule schedule_{};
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
  // Ctrl-C, SIGTERM and SIGHUP are the machine's own quit request already.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (addressSpaceLimited()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto video = std::make_unique<SdlVideo>();  // made first: it ends what starts below
  if (!startVideo(error)) return nullptr;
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
