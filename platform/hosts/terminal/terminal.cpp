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
#include "machine/pacing.h"
#include "tty.h"
#include "writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// At most this many presents a second: mode 0x13's own refresh rate.
constexpr int kPresentHz = 70;

// The note shown instead of the picture in a terminal of `cols` x `rows`
// cells: the size it has and the size the picture needs, in as many words as
// the width allows (none when not even the needed size fits). A terminal of
// no columns does not know its size (a pty nobody sized): the whole note.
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
    if (cols <= 0 || note.size() <= static_cast<std::size_t>(cols)) return note;
  }
  return {};
}

// ---- The host -----------------------------------------------------------------

class TerminalHost final : public Host {
 public:
  TerminalHost(const HostSettings& settings, int outputFd)
      : monitor_(settings.monitor),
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
  static constexpr auto kEscapeTimeout = std::chrono::milliseconds(kTermEscapeTimeoutMs);
  // How long the rest of an answer cut short by the wait may take to come.
  static constexpr auto kCutAnswerTimeout = std::chrono::seconds(1);
  // How long the frame in flight may take to finish before the terminal is
  // given back; after that it is cut short (and its picture ended).
  static constexpr auto kFinishFrame = std::chrono::milliseconds(300);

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
    if (presents_.due(now) && writer_.idle()) {
      present(vga);
      if (!frame_.empty()) writer_.send(frame_);
      presents_.presented(now);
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
    presents_.restart(Clock::now());
  }

  void enter() {
    shown_ = {};  // a mode set clears the screen: everything is drawn anew
    termForgetImage(image_);
    if (active_) return;
    termContinued = 0;
    input_.clear();
    takeTerminal();
    active_ = true;
    dacTaken_ = false;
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
    const TermHints hints = termHintsFrom(std::getenv);
    TermGraphics graphics = TermGraphics::Cells;
    switch (picture_) {
      case TerminalPicture::Cells:
        // Nothing of pictures asked: only the colours and the cells' size.
        ask(termCellQueries(hints), termAnswerBound(hints));
        return;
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
    const bool throughTmux = askingThroughTmux();
    ask(termQueries(hints, throughTmux), termAnswerBound(hints));
    if (replies_.answered && !replies_.kitty &&
        (replies_.sixel || picture_ == TerminalPicture::Sixel)) {
      const TermReplies sixel =
          termAskTerminal(STDIN_FILENO, STDOUT_FILENO, termSixelQueries(throughTmux),
                          termAnswerBound(hints), input_);
      replies_.colourRegisters = sixel.colourRegisters;
      replies_.sixelWidth = sixel.sixelWidth;
      replies_.sixelHeight = sixel.sixelHeight;
      cutAnswer_ = sixel.cut;
      lastInput_ = Clock::now();
    }
    // Through tmux the answers are the terminal's outside it; tmux draws the cells.
    if (throughTmux)
      colours_ = termTrueColour(std::getenv, {}) ? TermColours::True : TermColours::Xterm256;
    if (picture_ == TerminalPicture::Auto)
      graphics = termChooseGraphics(replies_, termCompressionAvailable());
    // Nothing came back through tmux: its passthrough is off, and pictures
    // would not get through either.
    if (throughTmux && !replies_.answered) graphics = TermGraphics::Cells;
    image_.terminal = termImageTerminal(graphics, replies_, pixelArea(), throughTmux);
    termKeepPictureEndings(termImageLeave(image_.terminal), termImageAbort(image_.terminal));
  }

  // The questions asked and the answers kept; what the terminal said of its
  // colours decides the cells'.
  void ask(const std::string& queries, std::chrono::milliseconds bound) {
    replies_ = termAskTerminal(STDIN_FILENO, STDOUT_FILENO, queries, bound, input_);
    lastInput_ = Clock::now();
    cutAnswer_ = replies_.cut;
    colours_ = termTrueColour(std::getenv, replies_) ? TermColours::True : TermColours::Xterm256;
  }

  // The frame in flight written to its end (a picture cut short leaves the
  // terminal an ending to parse), unless the terminal takes too long.
  void finishFrame() {
    if (!writer_.finish(kFinishFrame)) writer_.abandon();
  }

  void leave() {
    if (!active_) return;
    active_ = false;
    finishFrame();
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
    finishFrame();  // no rest of a frame for the shell's screen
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
    cutAnswer_.clear();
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
    if (!dacTaken_ || dacShown_ != vga.dacChanges) {
      // In 256 colours too the means are taken in 24-bit, then dithered.
      termDacColours(vga.dac, TermColours::True, palette_);
      dacShown_ = vga.dacChanges;
      dacTaken_ = true;
    }
    next_.cols = means_.cols = cols_;
    next_.rows = means_.rows = rows_;
    const TermPixelArea area = pixelArea();
    const MonitorRect picture =
        termCellPicture(monitor_, vga.miscOutput, cols_, rows_, area.cellWidth, area.cellHeight);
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
    if (!cutAnswer_.empty() && Clock::now() - lastInput_ >= kCutAnswerTimeout) {
      // Its rest never came: nothing of it is a key, but an Escape typed after it.
      if (cutAnswer_ == "\x1b") input_ += cutAnswer_;
      cutAnswer_.clear();
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(timeout.count())) > 0) {
      if (in.revents & POLLIN) {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
          took(std::string_view(buffer, static_cast<std::size_t>(n)));
          lastInput_ = Clock::now();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          hungUp();  // ready but nothing to read
        }
      } else if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hungUp();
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

  // Bytes read: keys, unless they complete an answer cut short by the wait
  // (the answers after it are swallowed with it).
  void took(std::string_view bytes) {
    if (cutAnswer_.empty()) {
      input_.append(bytes);
      return;
    }
    cutAnswer_.append(bytes);
    TermReplies late;
    cutAnswer_.erase(0, termParseReplies(cutAnswer_, false, late, input_));
  }

  // The terminal went away. Where SIGHUP says so the run ends by it; where
  // SIGHUP is ignored the run could not go on, and fails.
  void hungUp() {
    if (failure_.empty()) failure_ = "the terminal cannot go on: it hung up";
    keyboardRequestQuit();
  }

  const Monitor monitor_;
  TermColours colours_ = TermColours::Xterm256;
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
  std::uint64_t dacShown_ = 0;  // the DAC the colours are of (VgaAdapter::dacChanges)
  bool dacTaken_ = false;
  TermPalette palette_{};
  std::string frame_;  // the next frame for the writer
  PresentLimit presents_{kPresentHz};
  std::string input_;      // bytes of a key not complete yet
  std::string cutAnswer_;  // an answer cut short by the wait, until its rest comes
  Clock::time_point lastInput_{};
  std::vector<TermKey> keys_;
  std::string failure_;  // why the terminal could not go on; empty while it can
};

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
  try {
    return std::make_unique<TerminalHost>(settings, out);
  } catch (const std::system_error& e) {
    error = std::string("cannot start its writer thread: ") + e.what();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (out != STDOUT_FILENO) close(out);
  return nullptr;
}
