// The terminal host: the picture in a text terminal, over ssh too.
//
// Mode 0x13 puts the terminal in raw mode, switches to the alternate screen
// and hides the cursor; mode 3 puts everything back exactly as it was. The
// original settings live in static storage and their restoration is
// registered at once, so that exit() and fatal signals put them back as well
// (SIGINT, SIGTERM and SIGHUP are quit requests instead: the program leaves by
// its own way out and sets mode 3). Ctrl-Z or SIGTSTP gives the terminal back
// before the run stops, and SIGCONT takes it again and draws every cell.
//
// Each present builds the cells that changed since the last one into one
// buffer, which a writer thread hands to the terminal in one write (more only
// when the terminal's buffer fills up). A terminal slower than the emulated
// machine shows fewer frames instead of holding the machine back, and keys are
// still read while it catches up.
//
// Where the terminal shows pixels (asked once, when the picture first comes
// up: detect.h), a present is the whole screen as one picture instead
// (graphics.h), and cells only where the picture does not fit.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/hosts/fatal_signals.h"
#include "platform/hosts/hosts.h"
#include "platform/machine/keyboard.h"
#include "platform/hosts/terminal/keys.h"
#include "platform/machine/machine.h"
#include "platform/hosts/terminal/cells.h"
#include "platform/hosts/terminal/compress.h"
#include "platform/hosts/terminal/detect.h"
#include "platform/hosts/terminal/dither.h"
#include "platform/hosts/terminal/graphics.h"

namespace {

using Clock = std::chrono::steady_clock;

// At most this many presents a second: mode 0x13's own refresh rate.
constexpr int kPresentHz = 70;

// The alternate screen, cleared, without a cursor; and back: plain colours,
// the cursor, the main screen with what it showed before.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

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

// ---- What must be put back, reachable from exit and signal handlers --------

termios originalTermios;
volatile std::sig_atomic_t terminalChanged = 0;
volatile std::sig_atomic_t windowResized = 0;
// A stop asked for while the terminal is ours: the host gives it back first.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
// SIGTSTP was ignored when the program started (and so stays ignored): Ctrl-Z
// is then an ordinary key, code 26.
bool stopsIgnored = false;
// What takes the terminal's pictures off it (graphics.h), written before the
// rest of the giving back, and what ends one cut short first.
char graphicsLeave[128], graphicsAbort[64];
volatile std::sig_atomic_t graphicsLeaveSize = 0, graphicsAbortSize = 0;
// The writer has begun a frame and not finished it.
std::atomic<bool> frameUnfinished = false;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void writeFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;  // the terminal is gone: nothing left to restore on it
    }
  }
}

// Ends a frame the writer left unfinished. Async-signal-safe.
void finishCutFrame() {
  if (!frameUnfinished.exchange(false)) return;
  writeFully(STDOUT_FILENO, graphicsAbort, static_cast<std::size_t>(graphicsAbortSize));
}

void restoreTerminal() {
  if (!terminalChanged) return;
  terminalChanged = 0;
  const int saved = errno;
  finishCutFrame();
  writeFully(STDOUT_FILENO, graphicsLeave, static_cast<std::size_t>(graphicsLeaveSize));
  writeFully(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
  // TCSAFLUSH: what was typed for the program does not reach the shell.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &originalTermios);
  errno = saved;
}

void onWindowChange(int) {
  windowResized = 1;
}

void onStopSignal(int);

void catchStops() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onStopSignal;
  sigaction(SIGTSTP, &sa, nullptr);
}

// Stops the process as SIGTSTP's default would, and returns once it is
// continued (at once in an orphaned process group, which the system does not
// stop). Async-signal-safe.
void stopNow() {
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // held back in our handler and by StopsHeld
  catchStops();
}

// With the terminal ours the stop waits for the host, which must first take
// the writer off it (TerminalHost::service, or leave at mode 3).
void onStopSignal(int) {
  if (terminalChanged) {
    stopRequested = 1;
    return;
  }
  const int saved = errno;
  stopNow();
  errno = saved;
}

void onContinue(int) {
  continued = 1;
}

// Holds SIGTSTP back while the terminal is being given back (stopNow lets it
// through again).
class StopsHeld {
 public:
  StopsHeld() {
    sigemptyset(&tstp_);
    sigaddset(&tstp_, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &tstp_, nullptr);
  }
  ~StopsHeld() { pthread_sigmask(SIG_UNBLOCK, &tstp_, nullptr); }

 private:
  sigset_t tstp_;
};

void installSignalHandlers() {
  runOnFatalSignal(restoreTerminal);
  struct sigaction winch {};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = onWindowChange;
  sigaction(SIGWINCH, &winch, nullptr);

  struct sigaction inherited {};
  sigaction(SIGTSTP, nullptr, &inherited);
  stopsIgnored = inherited.sa_handler == SIG_IGN;
  if (!stopsIgnored) catchStops();
  struct sigaction cont {};
  sigemptyset(&cont.sa_mask);
  cont.sa_handler = onContinue;
  sigaction(SIGCONT, &cont, nullptr);
}

// ---- The writer -------------------------------------------------------------

// Hands frames to the terminal from a thread of its own: the machine sleeps
// between frames to keep its speed, and the terminal takes a frame bigger than
// its buffer meanwhile. One frame at a time; the host draws the next only once
// this one is out, so a terminal slower than the machine shows fewer frames.
// Owns `fd` (unless it is standard output) once constructed; its thread may
// fail to start (std::system_error).
class TermWriter {
 public:
  explicit TermWriter(int fd) : fd_(fd) {
    // The machine's signal handlers run on the program's thread, where they
    // cut its waits short.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  ~TermWriter() {
    abandon();
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (fd_ != STDOUT_FILENO) close(fd_);
  }

  bool idle() {
    std::lock_guard lock(mutex_);
    return !busy_;
  }

  // Takes `frame` (leaving it empty, its storage reused); only when idle.
  void send(std::string& frame) {
    {
      std::lock_guard lock(mutex_);
      std::swap(frame_, frame);
      busy_ = true;
    }
    frame.clear();
    wake_.notify_one();
  }

  // Stops writing the frame in flight, mid-way if need be, and returns once
  // the terminal is left alone.
  void abandon() {
    std::unique_lock lock(mutex_);
    if (!busy_) return;
    abandon_ = true;
    done_.wait(lock, [this] { return !busy_; });
    abandon_ = false;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || quit_; });
      if (quit_) return;
      lock.unlock();
      std::size_t sent = 0;
      frameUnfinished = true;
      while (sent < frame_.size() && !abandon_) {
        const ssize_t n = write(fd_, frame_.data() + sent, frame_.size() - sent);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          pollfd out{fd_, POLLOUT, 0};
          poll(&out, 1, 50);  // and look at abandon_ again now and then
        } else if (!(n < 0 && errno == EINTR)) {
          break;  // the terminal is gone
        }
      }
      if (sent == frame_.size()) frameUnfinished = false;
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::string frame_;  // written only by the thread while busy_
  bool busy_ = false, quit_ = false;
  std::atomic<bool> abandon_ = false;
  std::thread thread_;
};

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
    if (vga.mode == kVgaModeGraphics)
      enter();
    else
      leave();
  }

  void service(const VgaAdapter& vga, int waitMs) override {
    try {
      serviceTerminal(vga, waitMs);
    } catch (const std::bad_alloc&) {
      fail("out of memory");
    }
  }

 private:
  static constexpr auto kPeriod =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kPresentHz));
  static constexpr auto kEscapeTimeout = std::chrono::milliseconds(kTermEscapeTimeoutMs);

  // The run cannot go on: the terminal back as it was, then the reason on it.
  [[noreturn]] void fail(const char* why) {
    leave();
    std::fprintf(stderr, "%s: the terminal cannot go on: %s\n", machineProgramName(), why);
    std::exit(1);
  }

  void serviceTerminal(const VgaAdapter& vga, int waitMs) {
    if (!active_) {
      if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return;
    }
    if (stopRequested) suspend();
    if (continued) retake();
    if (windowResized) {
      windowResized = 0;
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

  // Bytes as they come, no echo, no line editing, no flow control, no CR/NL
  // changes. Of the keyboard's signals only the suspend character (Ctrl-Z)
  // is left, as every terminal program has it; Ctrl-C and Ctrl-\ are read as
  // keys, and so is Ctrl-Z where stops are ignored.
  static termios rawSettings() {
    termios raw = originalTermios;
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (stopsIgnored) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
  }

  // Raw mode and the alternate screen, cleared: nothing of the picture is
  // on it until the next present draws every cell.
  void takeTerminal() {
    const termios raw = rawSettings();
    terminalChanged = 1;  // before the change: restoring an unchanged terminal is harmless
    // Settings first: in the background this stops (SIGTTOU) until the shell
    // hands the terminal over, and nothing is written before that.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    // tmux hands back its terminal's answers before its pane changes screens,
    // and not always after (measured with tmux 3.3a); elsewhere the questions
    // go on the alternate screen, where a terminal that prints what it does
    // not know prints it under the first frame.
    if (!asked_ && askingThroughTmux()) askTerminal();
    writeFully(STDOUT_FILENO, kEnterScreen, sizeof kEnterScreen - 1);
    if (!asked_) askTerminal();
    readSize();
    nextPresent_ = Clock::now();
  }

  void enter() {
    shown_ = {};  // a mode set clears the screen: everything is drawn anew
    termForgetImage(image_);
    if (active_) return;
    continued = 0;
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
    keep(termImageLeave(image_.terminal), graphicsLeave, graphicsLeaveSize);
    keep(termImageAbort(image_.terminal), graphicsAbort, graphicsAbortSize);
  }

  // Into static storage, for the signal handlers to write.
  template <std::size_t N>
  static void keep(const std::string& bytes, char (&buffer)[N], volatile std::sig_atomic_t& size) {
    size = 0;
    const std::size_t n = std::min(bytes.size(), N);
    std::memcpy(buffer, bytes.data(), n);
    size = static_cast<std::sig_atomic_t>(n);
  }

  void leave() {
    if (!active_) return;
    active_ = false;
    writer_.abandon();  // a frame cut short is on the alternate screen, which goes
    // No stop half way through giving the terminal back; one asked for
    // meanwhile happens once it is back.
    const StopsHeld held;
    restoreTerminal();
    if (stopRequested) {
      stopRequested = 0;
      stopNow();
    }
  }

  // Ctrl-Z or SIGTSTP: the terminal given back as it was, the run stopped,
  // and once it is continued the terminal taken again and drawn anew.
  void suspend() {
    stopRequested = 0;
    writer_.abandon();  // no rest of a frame for the shell's screen
    {
      const StopsHeld held;  // a second Ctrl-Z meanwhile makes no second stop
      restoreTerminal();
      stopNow();
    }
    retake();
  }

  // After a stop: the shell may have put its own settings on the terminal,
  // and what it showed meanwhile is not the picture.
  void retake() {
    continued = 0;
    writer_.abandon();
    // A picture cut short would take what follows for more of itself.
    finishCutFrame();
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
          keyboardRequestQuit();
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
  static bool registered = false;
  if (!registered) {
    // Before anything is changed: a host that cannot start leaves the terminal as it was.
    if (tcgetattr(STDIN_FILENO, &originalTermios) != 0) {
      error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return nullptr;
    }
    std::atexit(restoreTerminal);  // a backstop for ways out that skip mode 3
    installSignalHandlers();
    registered = true;
  }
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
