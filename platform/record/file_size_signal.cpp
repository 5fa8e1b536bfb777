// SIGXFSZ held while a recording is written.
#include "file_size_signal.h"

#include <pthread.h>

#include <ctime>

FileSizeSignalHeld::FileSizeSignalHeld() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

// Must run on the constructing thread, as pthread_sigmask changes the calling thread's mask alone.
FileSizeSignalHeld::~FileSizeSignalHeld() {
  sigset_t raised;
  sigemptyset(&raised);
  sigaddset(&raised, SIGXFSZ);
  // A zero timeout only polls: with no SIGXFSZ pending, sigtimedwait returns at once.
  const timespec now{};
  sigtimedwait(&raised, nullptr, &now);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
