// The terminal host: the picture in a text terminal, over ssh too.
//
// Mode 0x13 puts the terminal in raw mode, switches to the alternate screen
// and hides the cursor; mode 3 puts everything back exactly as it was. The
// original settings live in static storage and their restoration is
// registered at once, so that exit() and fatal signals put them back as well
// (SIGINT, SIGTERM and SIGHUP are quit requests instead: the program leaves by
// its own way out and sets mode 3).
//
// Each present builds the cells that changed since the last one into one
// buffer and hands it to the terminal in one write. Writes do not block: a
// terminal slower than the emulated machine shows fewer frames instead of
// holding the machine back, and keys are still read while it catches up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/hosts.h"
#include "platform/keyboard.h"
#include "platform/term_keys.h"
#include "platform/term_render.h"

namespace {

using Clock = std::chrono::steady_clock;

// At most this many presents a second: mode 0x13's own refresh rate.
constexpr int kPresentHz = 70;

constexpr char kEnterScreen[] =
    "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";                       // alternate screen, no cursor
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";  // colours, cursor, main screen

constexpr char kTooSmall[] =
    "rotozoom: the terminal is too small for the picture (40 x 12 at least)";

// ---- What must be put back, reachable from exit and signal handlers --------

termios originalTermios;
volatile std::sig_atomic_t terminalChanged = 0;
volatile std::sig_atomic_t windowResized = 0;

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

void restoreTerminal() {
  if (!terminalChanged) return;
  terminalChanged = 0;
  const int saved = errno;
  writeFully(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
  // TCSAFLUSH: what was typed for the program does not reach the shell.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &originalTermios);
  errno = saved;
}

// Signals whose default is to end the process (or dump core) and that the
// machine does not turn into a quit request.
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                 SIGSEGV, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU, SIGXFSZ,
                                 SIGSYS,  SIGPIPE, SIGVTALRM, SIGPROF};
struct sigaction previousAction[NSIG];

bool isFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// Puts the terminal back, then hands the signal to what handled it before us
// (the default, or a sanitizer's report). A fault raised by the processor
// needs no raise: returning runs the faulting instruction again, and the
// previous action sees the real fault.
void onFatalSignal(int sig, siginfo_t* info, void*) {
  restoreTerminal();
  sigaction(sig, &previousAction[sig], nullptr);
  if (!(isFault(sig) && info && info->si_code > 0)) raise(sig);
}

void onWindowChange(int) {
  windowResized = 1;
}

void installSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO;
  for (int sig : kFatalSignals) {
    sigaction(sig, nullptr, &previousAction[sig]);
    if (previousAction[sig].sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  }
  struct sigaction winch {};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = onWindowChange;
  sigaction(SIGWINCH, &winch, nullptr);
}

// ---- The host -----------------------------------------------------------------

class TerminalHost final : public Host {
 public:
  TerminalHost(const Options& options, TermColours colours, int outputFd)
      : monitor_(options.monitor), colours_(colours), out_(outputFd) {}

  ~TerminalHost() override {
    leave();
    if (out_ != STDOUT_FILENO) close(out_);
  }

  void modeSet(const VgaAdapter& vga) override {
    if (vga.mode == kVgaModeGraphics)
      enter();
    else
      leave();
  }

  void service(const VgaAdapter& vga, int waitMs) override {
    if (!active_) {
      if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return;
    }
    if (windowResized) {
      windowResized = 0;
      readSize();
    }
    flush();
    const auto now = Clock::now();
    // Due half a period early: the program's own pacing wakes a little late
    // or a little less late each frame, and no frame should fall between.
    if (pending_.empty() && now >= nextPresent_ - kPeriod / 2) {
      present(vga);
      flush();
      nextPresent_ = std::max(nextPresent_ + kPeriod, now);
    }
    readKeys(waitMs);
  }

 private:
  static constexpr auto kPeriod =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kPresentHz));
  static constexpr auto kEscapeTimeout = std::chrono::milliseconds(kTermEscapeTimeoutMs);

  void enter() {
    shown_ = {};  // a mode set clears the screen: everything is drawn anew
    if (active_) return;
    termios raw = originalTermios;
    // Bytes as they come, no echo, no line editing, no signals from the
    // keyboard (Ctrl-C is read as a key), no flow control, no CR/NL changes.
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    terminalChanged = 1;  // before the change: restoring an unchanged terminal is harmless
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    writeFully(STDOUT_FILENO, kEnterScreen, sizeof kEnterScreen - 1);
    active_ = true;
    input_.clear();
    pending_.clear();
    dacKnown_ = false;
    readSize();
    nextPresent_ = Clock::now();
  }

  void leave() {
    if (!active_) return;
    active_ = false;
    pending_.clear();  // a frame cut short is on the alternate screen, which goes
    restoreTerminal();
  }

  void readSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) ws = {};
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    shown_ = {};  // the terminal may have moved its contents about: draw every cell
    messageShown_ = false;
  }

  void present(const VgaAdapter& vga) {
    if (cols_ < kTermMinCols || rows_ < kTermMinRows) {
      if (messageShown_) return;
      pending_ = "\x1b[0m\x1b[2J\x1b[H";
      pending_.append(kTooSmall, std::min<std::size_t>(sizeof kTooSmall - 1, cols_));
      messageShown_ = true;
      shown_ = {};
      return;
    }
    if (!dacKnown_ || std::memcmp(dac_, vga.dac, sizeof dac_) != 0) {
      std::memcpy(dac_, vga.dac, sizeof dac_);
      termDacColours(dac_, colours_, dacColours_);
      dacKnown_ = true;
    }
    next_.cols = cols_;
    next_.rows = rows_;
    const TermRect picture = termPictureRect(monitor_, vga.miscOutput, cols_, 2 * rows_);
    termSampleScreen(vga.memory, dacColours_, termBlack(colours_), picture, next_);
    termEncodeScreen(shown_, next_, colours_, pending_);
    std::swap(shown_, next_);
  }

  // Hands the terminal what it takes without waiting.
  void flush() {
    while (sent_ < pending_.size()) {
      const ssize_t n = write(out_, pending_.data() + sent_, pending_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        break;  // the terminal is gone
      }
    }
    pending_.clear();
    sent_ = 0;
  }

  void readKeys(int waitMs) {
    auto timeout = std::chrono::milliseconds(waitMs);
    const auto now = Clock::now();
    if (!input_.empty()) {
      // A sequence begun: wait no longer than it may take to complete.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(lastInput_ + kEscapeTimeout - now);
      timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {out_, POLLOUT, 0}};
    const int count = pending_.empty() ? 1 : 2;
    const int ready = poll(fds, count, static_cast<int>(timeout.count()));
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        input_.append(buffer, static_cast<std::size_t>(n));
        lastInput_ = Clock::now();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        keyboardRequestQuit();  // ready but nothing to read: the terminal hung up
      }
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      keyboardRequestQuit();
    }
    if (count == 2 && ready > 0 && (fds[1].revents & POLLOUT)) flush();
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
  const int out_;  // the terminal, opened anew so that its writes can be non-blocking

  bool active_ = false;
  int cols_ = 0, rows_ = 0;
  bool messageShown_ = false;
  TermScreen shown_, next_;
  VgaDacEntry dac_[256]{};
  TermColour dacColours_[256]{};
  bool dacKnown_ = false;
  std::string pending_;  // the frame being handed over
  std::size_t sent_ = 0;
  Clock::time_point nextPresent_{};
  std::string input_;  // bytes of a key not complete yet
  Clock::time_point lastInput_{};
  std::vector<TermKey> keys_;
};

bool wantsTrueColour(const Options& options) {
  if (options.display == Display::Terminal) return true;  // asked for by name
  const char* colorterm = std::getenv("COLORTERM");
  if (!colorterm) return false;
  const std::string_view v = colorterm;
  return v == "truecolor" || v == "24bit";
}

}  // namespace

std::unique_ptr<Host> makeTerminalHost(const Options& options, std::string& error) {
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
  const TermColours colours = wantsTrueColour(options) ? TermColours::True : TermColours::Xterm256;
  return std::make_unique<TerminalHost>(options, colours, out);
}
