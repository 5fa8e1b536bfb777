// The terminal's settings and signals, kept where exit and signal handlers
// reach them.
#include "tty.h"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fatal_signals.h"

volatile std::sig_atomic_t termResized = 0;
volatile std::sig_atomic_t termStopRequested = 0;
volatile std::sig_atomic_t termContinued = 0;
std::atomic<bool> termFrameUnfinished = false;

namespace {

termios originalTermios;
volatile std::sig_atomic_t terminalChanged = 0;
// SIGTSTP was ignored when the program started (and so stays ignored): Ctrl-Z
// is then an ordinary key, code 26.
bool stopsIgnored = false;
// What takes the terminal's pictures off it, written before the rest of the
// giving back, and what ends one cut short first.
char graphicsLeave[128], graphicsAbort[64];
volatile std::sig_atomic_t graphicsLeaveSize = 0, graphicsAbortSize = 0;

// Into static storage, for the signal handlers to write.
template <std::size_t N>
void keep(const std::string& bytes, char (&buffer)[N], volatile std::sig_atomic_t& size) {
  size = 0;
  const std::size_t n = std::min(bytes.size(), N);
  std::memcpy(buffer, bytes.data(), n);
  size = static_cast<std::sig_atomic_t>(n);
}

void onWindowChange(int) {
  termResized = 1;
}

void onStopSignal(int);

void catchStops() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onStopSignal;
  sigaction(SIGTSTP, &sa, nullptr);
}

// With the terminal ours the stop waits for the host, which must first take
// the writer off it (TerminalHost::serve, or leave at mode 3).
void onStopSignal(int) {
  if (terminalChanged) {
    termStopRequested = 1;
    return;
  }
  const int saved = errno;
  termStopNow();
  errno = saved;
}

void onContinue(int) {
  termContinued = 1;
}

void installSignalHandlers() {
  runOnFatalSignal(termRestore);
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

termios rawSettings() {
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

}  // namespace

bool termKeysFromTerminal(std::string& error) {
  if (isatty(STDIN_FILENO)) return true;
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    error = std::string(
                "standard input is not a terminal, and there is no terminal to take "
                "keys from: ") +
            std::strerror(errno);
    return false;
  }
  const bool moved = dup2(tty, STDIN_FILENO) == STDIN_FILENO;
  const int why = errno;
  ::close(tty);
  if (!moved) {
    error = std::string("cannot take keys from the terminal: ") + std::strerror(why);
    return false;
  }
  return true;
}

bool termKeepSettings(std::string& error) {
  static bool kept = false;
  if (kept) return true;
  // Before anything is changed: a host that cannot start leaves the terminal as it was.
  if (tcgetattr(STDIN_FILENO, &originalTermios) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  std::atexit(termRestore);  // a backstop for ways out that skip mode 3
  installSignalHandlers();
  kept = true;
  return true;
}

void termTakeSettings() {
  const termios raw = rawSettings();
  terminalChanged = 1;  // before the change: restoring an unchanged terminal is harmless
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

void termEnterScreen() {
  termWriteFully(STDOUT_FILENO, kTermEnterScreen, sizeof kTermEnterScreen - 1);
}

void termKeepPictureEndings(const std::string& leave, const std::string& abort) {
  keep(leave, graphicsLeave, graphicsLeaveSize);
  keep(abort, graphicsAbort, graphicsAbortSize);
}

void termFinishCutFrame() {
  if (!termFrameUnfinished.exchange(false)) return;
  termWriteFully(STDOUT_FILENO, graphicsAbort, static_cast<std::size_t>(graphicsAbortSize));
}

void termRestore() {
  if (!terminalChanged) return;
  terminalChanged = 0;
  const int saved = errno;
  termFinishCutFrame();
  termWriteFully(STDOUT_FILENO, graphicsLeave, static_cast<std::size_t>(graphicsLeaveSize));
  termWriteFully(STDOUT_FILENO, kTermLeaveScreen, sizeof kTermLeaveScreen - 1);
  // TCSAFLUSH: what was typed for the program does not reach the shell.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &originalTermios);
  errno = saved;
}

void termStopNow() {
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // held back in our handler and by TermStopsHeld
  catchStops();
}

void termWriteFully(int fd, const char* data, std::size_t size) {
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

TermStopsHeld::TermStopsHeld() {
  sigemptyset(&tstp_);
  sigaddset(&tstp_, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &tstp_, nullptr);
}

TermStopsHeld::~TermStopsHeld() {
  pthread_sigmask(SIG_UNBLOCK, &tstp_, nullptr);
}
