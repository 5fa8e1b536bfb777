// The terminal host: the picture in a text terminal, over ssh too.
//
// Mode 0x13 puts the terminal in raw mode, switches to the alternate screen
// and hides the cursor; mode 3 puts everything back exactly as it was
// (tty.h, which also puts it back on exit and fatal signals; SIGINT, SIGTERM
// and SIGHUP are quit requests instead: the program leaves by its own way out
// and sets mode 3). Ctrl-Z or SIGTSTP gives the terminal back before the run
// stops, and SIGCONT takes it again and draws every cell.
//
// Each present builds the cells that changed since the last one into one
// buffer, which the writer thread (writer.h) hands to the terminal in one
// write (more only when the terminal's buffer fills up). A terminal slower
// than the emulated machine shows fewer frames instead of holding the machine
// back, and keys are still read while it catches up.
//
// Where the terminal shows pixels (asked once, when the picture first comes
// up: detect.h), a present is the whole screen as one picture instead
// (graphics.h), and cells only where the picture does not fit.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "hosts/hosts.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/compress.h"
#include "hosts/terminal/detect.h"
#include "hosts/terminal/dither.h"
#include "hosts/terminal/graphics.h"
#include "hosts/terminal/keys.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "tty.h"
#include "writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// At most this many presents a second: mode 0x13's own refresh rate.
constexpr int kPresentHz = 70;

// The note shown instead of the picture in a terminal of `cols` x `rows`
// cells: the size it has and the size the picture needs, in as many words as
// the width allows (none when not even the needed size fits).
std::string tooSmallNote(int cols, int rows) {
  const std::string have = std::to_string(cols) + " x " + std::to_string(rows);
  const std::string haveShort = std::to_string(cols) + "x" + std::to_string(rows);
  const std::string need = std::to_string(kTermMinCols) + " x " + std::to_string(kTermMinRows);
  const std::string needShort = std::to_string(kTermMinCols) + "x" + std::to_string(kTermMinRows);
  for (const std::string& note : {
           "terminal " + have + ": the picture needs " + need,
           have + ": the picture needs " + need,
           have + ", needs " + need,
           haveShort + ", needs " + needShort,
           "needs " + need,
           "needs " + needShort,
           needShort,
       }) {
    if (note.size() <= static_cast<std::size_t>(std::max(cols, 0))) return note;
  }
  return {};
}

// ---- The host -----------------------------------------------------------------

class TerminalHost final : public Host {
 public:
  TerminalHost(const HostSettings& settings, TermColours colours, int outputFd)
      : monitor_(settings.monitor),
        colours_(colours),
        picture_(settings.terminalPicture),
        maxScale_(settings.scale),
        writer_(outputFd) {}

  ~TerminalHost() override { leave(); }

  void modeSet(const VgaAdapter& vga) override {
    if (vga.mode == kVgaModeGraphics && failure_.empty())
      enter();
    else
      leave();
  }

  void frameEnded(const VgaAdapter& vga) override { serve(vga, 0); }
  void waitForKey(const VgaAdapter& vga, int ms) override { serve(vga, ms); }
  std::string failure() const override { return failure_; }

 private:
  static constexpr auto kPeriod =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kPresentHz));
  static constexpr auto kEscapeTimeout = std::chrono::milliseconds(kTermEscapeTimeoutMs);

  // Shows the screen when a present is due and reads the keys, waiting up
  // to `waitMs` for them. A terminal that cannot go on is given back as it
  // was and the program asked to quit; power-off says why.
  void serve(const VgaAdapter& vga, int waitMs) {
    try {
      serveTerminal(vga, waitMs);
    } catch (const std::bad_alloc&) {
      leave();
      failure_ = "the terminal cannot go on: out of memory";
      keyboardRequestQuit();
    }
  }

  void serveTerminal(const VgaAdapter& vga, int waitMs) {
    if (!active_) {
      if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return;
    }
    if (termStopRequested) suspend();
    if (termContinued) retake();
    if (termResized) {
      termResized = 0;
      readSize();
    }
    const auto now = Clock::now();
    // Due half a period early: the program's own pacing wakes a little late,
    // or a little less late, each frame, and no frame should fall between.
    // A late present does not push the later ones back; over any stretch of
    // time there are still no more than kPresentHz a second.
    if (now >= nextPresent_ - kPeriod / 2 && writer_.idle()) {
      present(vga);
      if (!frame_.empty()) writer_.send(frame_);
      nextPresent_ = std::max(nextPresent_ + kPeriod, now);
    }
    readKeys(waitMs);
  }

  // Raw mode and the alternate screen, cleared: nothing of the picture is
  // on it until the next present draws every cell.
  void takeTerminal() {
    termTakeSettings();
    // tmux hands back its terminal's answers before its pane changes screens,
    // and not always after (measured with tmux 3.3a); elsewhere the questions
    // go on the alternate screen, where a terminal that prints what it does
    // not know prints it under the first frame.
    if (!asked_ && askingThroughTmux()) askTerminal();
    termEnterScreen();
    if (!asked_) askTerminal();
    readSize();
    nextPresent_ = Clock::now();
  }

  void enter() {
    shown_ = {};  // a mode set clears the screen: everything is drawn anew
    termForgetImage(image_);
    if (active_) return;
    termContinued = 0;
    input_.clear();
    takeTerminal();
    active_ = true;
    dacShown_.taken = false;
  }

  // Pictures named inside tmux go to the terminal outside it, and so do the
  // questions; left to the answers, tmux gets cells (see tmux.h).
  bool askingThroughTmux() const {
    return std::getenv("TMUX") && picture_ != TerminalPicture::Auto &&
           picture_ != TerminalPicture::Cells;
  }

  // Once, with the terminal raw: what it shows, unless the command line said.
  // Keys typed meanwhile are kept.
  void askTerminal() {
    asked_ = true;
    readSize();
    TermGraphics graphics = TermGraphics::Cells;
    switch (picture_) {
      case TerminalPicture::Cells:
        return;  // nothing asked: the terminal as it always was
      case TerminalPicture::Kitty:
        graphics = TermGraphics::Kitty;
        break;
      case TerminalPicture::Sixel:
        graphics = TermGraphics::Sixel;
        break;
      case TerminalPicture::Iterm:
        graphics = TermGraphics::Iterm;
        break;
      case TerminalPicture::Auto:
        break;
    }
    const TermHints hints = termHintsFrom(std::getenv);
    const bool throughTmux = askingThroughTmux();
    replies_ = termAskTerminal(STDIN_FILENO, STDOUT_FILENO, termQueries(hints, throughTmux),
                               termAnswerBound(hints), input_);
    lastInput_ = Clock::now();
    if (picture_ == TerminalPicture::Auto)
      graphics = termChooseGraphics(replies_, termCompressionAvailable());
    // Nothing came back through tmux: its passthrough is off, and pictures
    // would not get through either.
    if (throughTmux && !replies_.answered) graphics = TermGraphics::Cells;
    image_.terminal = termImageTerminal(graphics, replies_, pixelArea(), throughTmux);
    termKeepPictureEndings(termImageLeave(image_.terminal), termImageAbort(image_.terminal));
  }

  void leave() {
    if (!active_) return;
    active_ = false;
    writer_.abandon();  // a frame cut short is on the alternate screen, which goes
    // No stop half way through giving the terminal back; one asked for
    // meanwhile happens once it is back.
    const TermStopsHeld held;
    termRestore();
    if (termStopRequested) {
      termStopRequested = 0;
      termStopNow();
    }
  }

  // Ctrl-Z or SIGTSTP: the terminal given back as it was, the run stopped,
  // and once it is continued the terminal taken again and drawn anew.
  void suspend() {
    termStopRequested = 0;
    writer_.abandon();  // no rest of a frame for the shell's screen
    {
      const TermStopsHeld held;  // a second Ctrl-Z meanwhile makes no second stop
      termRestore();
      termStopNow();
    }
    retake();
  }

  // After a stop: the shell may have put its own settings on the terminal,
  // and what it showed meanwhile is not the picture.
  void retake() {
    termContinued = 0;
    writer_.abandon();
    // A picture cut short would take what follows for more of itself.
    termFinishCutFrame();
    takeTerminal();
    input_.clear();
  }

  void readSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) ws = {};
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    pixelWidth_ = ws.ws_xpixel;
    pixelHeight_ = ws.ws_ypixel;
    shown_ = {};  // the terminal may have moved its contents about: draw every cell
    termForgetImage(image_);
    messageShown_ = false;
  }

  TermPixelArea pixelArea() const {
    TermPixelArea area = termPixelArea(cols_, rows_, pixelWidth_, pixelHeight_, replies_);
    area.maxScale = maxScale_;
    return area;
  }

  // Builds into frame_ what brings the terminal up to date.
  void present(const VgaAdapter& vga) {
    if (image_.terminal.graphics != TermGraphics::Cells) {
      if (pixelWidth_ == 0 || pixelHeight_ == 0) {
        // Not known yet where it will be (tmux learns it from its terminal
        // after its pane starts, and sends no SIGWINCH for it): asked again.
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col == cols_ &&
            ws.ws_row == rows_) {
          pixelWidth_ = ws.ws_xpixel;
          pixelHeight_ = ws.ws_ypixel;
        }
      }
      if (termPresentImage(image_, vga, monitor_, pixelArea(), frame_)) {
        shown_ = {};
        messageShown_ = false;
        return;
      }
      // Too small for the picture in pixels: cells, over a screen without it.
      termImageOff(image_, frame_);
    }
    if (cols_ < kTermMinCols || rows_ < kTermMinRows) {
      if (messageShown_) return;
      frame_ = "\x1b[0m\x1b[2J\x1b[H";
      frame_ += tooSmallNote(cols_, rows_);
      messageShown_ = true;
      shown_ = {};
      return;
    }
    if (!vgaSnapshotDacMatches(dacShown_, vga)) {
      // In 256 colours too the means are taken in 24-bit, then dithered.
      termDacColours(vga.dac, TermColours::True, palette_);
      vgaTakeSnapshot(dacShown_, vga);
    }
    next_.cols = means_.cols = cols_;
    next_.rows = means_.rows = rows_;
    const MonitorRect picture = monitorPicture(monitor_, vga.miscOutput, cols_, 2 * rows_);
    const bool dithered = colours_ == TermColours::Xterm256;
    termSampleScreen(vga.memory, palette_, picture, dithered ? means_ : next_);
    if (dithered) termDither256(means_, picture, kTermDitherStrength, next_);
    termEncodeScreen(shown_, next_, colours_, frame_);
    std::swap(shown_, next_);
  }

  void readKeys(int waitMs) {
    auto timeout = std::chrono::milliseconds(waitMs);
    if (!input_.empty()) {
      // A sequence begun: wait no longer than it may take to complete.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          lastInput_ + kEscapeTimeout - Clock::now());
      timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(timeout.count())) > 0) {
      if (in.revents & POLLIN) {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
          input_.append(buffer, static_cast<std::size_t>(n));
          lastInput_ = Clock::now();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          keyboardRequestQuit();  // ready but nothing to read: the terminal hung up
        }
      } else if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        keyboardRequestQuit();
      }
    }
    if (input_.empty()) return;

    const bool timedOut = Clock::now() - lastInput_ >= kEscapeTimeout;
    keys_.clear();
    input_.erase(0, termDecodeKeys(input_, timedOut, keys_));
    for (const TermKey& key : keys_) {
      switch (key.kind) {
        case TermKey::Kind::Char:
          keyboardPush(key.code);
          break;
        case TermKey::Kind::Scan:
          keyboardPushScan(key.code);
          break;
        case TermKey::Kind::Quit:
          keyboardRequestInterrupt();
          break;
      }
    }
  }

  const Monitor monitor_;
  const TermColours colours_;
  const TerminalPicture picture_;
  const int maxScale_;
  TermWriter writer_;

  bool asked_ = false;
  TermReplies replies_;
  TermImageState image_;
  int pixelWidth_ = 0, pixelHeight_ = 0;  // the terminal's, where the kernel knows them

  bool active_ = false;
  int cols_ = 0, rows_ = 0;
  bool messageShown_ = false;
  TermScreen shown_, next_, means_;
  // The DAC palette_ was made from (the cells in shown_ tell which pixels were drawn).
  VgaSnapshot dacShown_{};
  TermPalette palette_{};
  std::string frame_;  // the next frame for the writer
  Clock::time_point nextPresent_{};
  std::string input_;  // bytes of a key not complete yet
  Clock::time_point lastInput_{};
  std::vector<TermKey> keys_;
  std::string failure_;  // why the terminal could not go on; empty while it can
};

bool wantsTrueColour(const HostSettings& settings) {
  if (settings.trueColour) return true;
  const char* colorterm = std::getenv("COLORTERM");
  if (!colorterm) return false;
  const std::string_view v = colorterm;
  return v == "truecolor" || v == "24bit";
}

}  // namespace

std::unique_ptr<Host> makeTerminalHost(const HostSettings& settings, std::string& error) {
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") {
    error = "TERM=dumb cannot move the cursor or show colours";
    return nullptr;
  }
  if (!termKeepSettings(error)) return nullptr;
  // A file description of our own, so that non-blocking writes do not change
  // the one the shell shares with us.
  int out = -1;
  if (const char* name = ttyname(STDOUT_FILENO))
    out = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) out = STDOUT_FILENO;
  const TermColours colours = wantsTrueColour(settings) ? TermColours::True : TermColours::Xterm256;
  try {
    return std::make_unique<TerminalHost>(settings, colours, out);
  } catch (const std::system_error& e) {
    error = std::string("cannot start its writer thread: ") + e.what();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (out != STDOUT_FILENO) close(out);
  return nullptr;
}
