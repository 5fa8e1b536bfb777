// The browser page: shows the adapter in the page's canvas and turns the
// page's key events into DOS key codes.
//
// A new host starts by copying the null host (hosts/null.cpp). This
// one began as that copy and adds presentation in a canvas, the page's keys,
// and waiting by handing control back to the browser: a page has no thread to
// block, so every wait sleeps through the browser's event loop (the build
// lets main pause there and resume), and the page keeps drawing and
// delivering keys meanwhile.
//
// The DOM side lives in the page's script (web/page.js), which hands the
// module an object `page`: it draws 320 x 200 RGBA pixels into the canvas
// (#screen), places it in the stage (#stage) where this host says, and
// reports the run's progress.
#include "hosts/browser/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>

#include "base/colour.h"
#include "hosts/browser/keys.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/monitor.h"
#include "platform/pc.h"

// clang-format off
EM_JS(void, pageDraw, (const std::uint8_t* rgba), {
  Module.page.draw(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4));
});
EM_JS(void, pagePlace, (int x, int y, int width, int height, int wholeX, int wholeY, bool smooth), {
  Module.page.place(x, y, width, height, wholeX, wholeY, smooth);
});
EM_JS(bool, pageScreenHasFocus, (), { return Module.page.screenHasFocus(); });
EM_JS(int, pageStageWidth, (), { return Module.page.stageWidth(); });
EM_JS(int, pageStageHeight, (), { return Module.page.stageHeight(); });
EM_JS(void, pageStatus, (const char* status), { Module.page.status(UTF8ToString(status)); });
EM_JS(void, pageMode, (int mode), { Module.page.mode(mode); });
EM_JS(void, pageFrame, (double frames), { Module.page.frame(frames); });
EM_JS(void, pageFullscreen, (), { Module.page.fullscreen(); });
EM_JS(void, pageScreenshot, (), { Module.page.screenshot(); });
EM_JS(int, pageRefreshHz, (), { return Module.page.refreshHz(); });
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;

// The longest the program may hold the page without a pause when it runs
// uncapped (--fps 0): about one display refresh.
constexpr auto kLongestHold = std::chrono::milliseconds(16);

// What a click or a touch on the screen types, for people without a keyboard.
constexpr std::uint8_t kTapKey = ' ';

class BrowserHost;
BrowserHost* placedHost = nullptr;  // the host whose screen the page shows, for browserPlace

class BrowserHost : public Host {
 public:
  explicit BrowserHost(const HostSettings& settings)
      : monitor_(settings.monitor), scaling_(settings.scaling) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, onKeyDown);
    // The whole stage, black bars and all, so that a tap anywhere near the picture counts.
    emscripten_set_mousedown_callback("#stage", this, true, onMouseDown);
    emscripten_set_touchstart_callback("#stage", this, true, onTouchStart);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, onResize);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true,
                                             onFullscreenChange);
    lastYield_ = Clock::now();
    placedHost = this;
  }

  ~BrowserHost() override {
    emscripten_html5_remove_all_event_listeners();
    if (placedHost == this) placedHost = nullptr;
  }

  void modeSet(const VgaAdapter& vga) override {
    vga_ = &vga;
    miscOutput_ = vga.miscOutput;
    pageMode(vga.mode);
    if (vga.mode == kVgaModeGraphics) {
      place();
      needsDraw_ = true;
    }
  }

  void frameEnded(const VgaAdapter& vga) override {
    follow(vga);
    // The program tests for a key once before its first frame and once after each.
    if (keyTests_++ == 0)
      pageStatus("running");
    else
      pageFrame(static_cast<double>(keyTests_ - 1));
    if (Clock::now() - lastYield_ >= kLongestHold)
      sleepFor(0);  // an uncapped run still lets the page draw and take keys
  }

  void waitForKey(const VgaAdapter& vga, int ms) override {
    follow(vga);
    if (!pictureShown_ && vga.mode == kVgaModeGraphics) {
      drawIfChanged();
      pictureShown_ = true;
      pageStatus("picture");
    }
    if (!keyboardHasCode()) sleepFor(ms);
  }

  // As the page measures it from the browser's animation frames (page.js).
  int displayRefreshHz() const override { return pageRefreshHz(); }

  void sleepUntil(Clock::time_point until) override {
    const double ms = std::chrono::duration<double, std::milli>(until - Clock::now()).count();
    sleepFor(ms > 0 ? static_cast<int>(std::ceil(ms)) : 0);
  }

  // The canvas where the emulated monitor puts the picture in the page's
  // stage, in device pixels, and how it is drawn there: the window's
  // geometry and scaling.
  void place() {
    const MonitorPlacement p =
        monitorPlacement(monitor_, miscOutput_, pageStageWidth(), pageStageHeight(), scaling_);
    const MonitorRect& r = p.picture;
    pagePlace(r.x, r.y, r.width, r.height, p.wholeX, p.wholeY, p.smooth);
  }

 private:
  void follow(const VgaAdapter& vga) {
    vga_ = &vga;
    if (vga.miscOutput != miscOutput_) {
      // New sync polarities: the monitor sizes its picture afresh.
      miscOutput_ = vga.miscOutput;
      place();
    }
  }

  // The page shows only what is there when control goes back to it: the
  // screen is drawn then, once, however many frames an uncapped run made.
  void sleepFor(int ms) {
    drawIfChanged();
    emscripten_sleep(static_cast<unsigned>(ms));
    lastYield_ = Clock::now();
  }

  void drawIfChanged() {
    if (!vga_ || vga_->mode != kVgaModeGraphics) return;
    const VgaAdapter& vga = *vga_;
    if (!needsDraw_ && shownChanges_ == vga.screenChanges) return;
    std::uint32_t colour[256];  // RGBA in memory order, as the canvas takes it
    for (int i = 0; i < 256; ++i)
      colour[i] = std::uint32_t{dacTo8(vga.dac[i].red)} |
                  std::uint32_t{dacTo8(vga.dac[i].green)} << 8 |
                  std::uint32_t{dacTo8(vga.dac[i].blue)} << 16 | 0xFF000000u;
    for (std::size_t i = 0; i < kVgaScreenBytes; ++i) rgba_[i] = colour[vga.memory[i]];
    pageDraw(reinterpret_cast<const std::uint8_t*>(rgba_));
    shownChanges_ = vga.screenChanges;
    needsDraw_ = false;
  }

  static EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void* self) {
    // A key pressed on one of the page's controls is the control's.
    if (!pageScreenHasFocus()) return EM_FALSE;
    const BrowserKey key = browserKey(e->key, e->ctrlKey, e->altKey, e->metaKey, e->repeat);
    switch (key.action) {
      case BrowserKey::Action::Browser:
        return EM_FALSE;
      case BrowserKey::Action::Program:
        for (int i = 0; i < key.count; ++i) keyboardPush(key.codes[i]);
        break;
      case BrowserKey::Action::Fullscreen:
        pageFullscreen();
        break;
      case BrowserKey::Action::Screenshot:
        pageScreenshot();
        break;
    }
    static_cast<void>(self);
    return EM_TRUE;  // taken: the browser does nothing more with it
  }

  static EM_BOOL onMouseDown(int, const EmscriptenMouseEvent* e, void*) {
    if (e->button == 0) keyboardPush(kTapKey);
    return EM_FALSE;  // the browser goes on: a click on the canvas gives it the focus
  }

  static EM_BOOL onTouchStart(int, const EmscriptenTouchEvent*, void*) {
    keyboardPush(kTapKey);
    return EM_TRUE;  // no mouse press made up from the touch: one key per tap
  }

  static EM_BOOL onResize(int, const EmscriptenUiEvent*, void* self) {
    static_cast<BrowserHost*>(self)->place();
    return EM_FALSE;
  }

  static EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent*, void* self) {
    static_cast<BrowserHost*>(self)->place();
    return EM_FALSE;
  }

  Monitor monitor_;
  MonitorScaling scaling_;
  // The adapter last handed over, drawn from when the page gets control.
  const VgaAdapter* vga_ = nullptr;
  std::uint8_t miscOutput_ = kVgaMiscMode13;
  bool needsDraw_ = true;
  bool pictureShown_ = false;
  long keyTests_ = 0;
  Clock::time_point lastYield_;
  std::uint64_t shownChanges_ = 0;  // the screen drawn (VgaAdapter::screenChanges)
  std::uint32_t rgba_[kVgaScreenBytes] = {};
};

}  // namespace

std::unique_ptr<Host> makeBrowserHost(const HostSettings& settings) {
  return std::make_unique<BrowserHost>(settings);
}

// What the page reads and asks of the machine directly.
static_assert(sizeof(VgaDacEntry) == 3, "the page reads the DAC as 768 bytes");

extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* browserVideoMemory() {
  return vgaState().memory;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* browserDac() {
  return &vgaState().dac[0].red;
}

// The stage has another size in device pixels (the page observes it): the
// picture is placed afresh.
EMSCRIPTEN_KEEPALIVE void browserPlace() {
  if (placedHost) placedHost->place();
}

// Another picture is to be shown: the program leaves by its own way out.
EMSCRIPTEN_KEEPALIVE void browserQuit() {
  keyboardRequestQuit();
}
}
