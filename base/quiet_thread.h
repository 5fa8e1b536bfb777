// A thread of the program's own that takes no signals: the program's
// handlers (the machine's quit request, the terminal's stop) run on its main
// thread, where they cut its waits short.
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

// Starts `body` on a new thread with every signal blocked; the calling
// thread's mask is as it was, also when the thread cannot be made (which
// throws std::system_error as std::thread does).
template <class Body>
std::thread startQuietThread(Body&& body) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread thread(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}
