// One handler for the signals that end the process, running the clean-ups the
// hosts and power-on registered.
#include "base/fatal_signals.h"

#include <csignal>

namespace {

// Signals whose default is to end the process (or dump core) and that the
// machine does not turn into a quit request.
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                 SIGSEGV, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU, SIGXFSZ,
                                 SIGSYS,  SIGPIPE, SIGVTALRM, SIGPROF};
struct sigaction previousAction[NSIG];

constexpr int kMaxCleanups = 8;
void (*cleanups[kMaxCleanups])() = {};
volatile std::sig_atomic_t cleanupCount = 0;

bool isFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// Runs the clean-ups, then hands the signal to what handled it before. A
// fault raised by the processor needs no raise: returning runs the faulting
// instruction again, and the previous action sees the real fault.
void onFatalSignal(int sig, siginfo_t* info, void*) {
  for (int i = cleanupCount - 1; i >= 0; --i) cleanups[i]();
  sigaction(sig, &previousAction[sig], nullptr);
  if (!(isFault(sig) && info && info->si_code > 0)) raise(sig);
}

void installHandler() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO;
  for (int sig : kFatalSignals) {
    sigaction(sig, nullptr, &previousAction[sig]);
    // A signal ignored at start (nohup, a shell's SIGPIPE) stays ignored.
    if (previousAction[sig].sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

void runOnFatalSignal(void (*cleanup)()) {
  for (int i = 0; i < cleanupCount; ++i)
    if (cleanups[i] == cleanup) return;
  if (cleanupCount == kMaxCleanups) return;
  if (cleanupCount == 0) installHandler();
  // Blocked while the list grows, so that the handler never sees half an entry.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  cleanups[cleanupCount] = cleanup;
  cleanupCount = cleanupCount + 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
