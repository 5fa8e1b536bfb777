// Writing a file whole.
#include "base/file.h"

#include <pthread.h>
#include <signal.h>

#include <cstdint>

bool writeAll(int fd, const void* data, std::size_t size, int& error) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  sigaddset(&block, SIGXFSZ);
  // Blocked for this thread alone, so that a failing write comes back as EPIPE or EFBIG with its
  // signal left pending.
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  error = 0;
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  if (error == EPIPE || error == EFBIG) {
    // Take the signal the failed write raised before letting it through.
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, error == EPIPE ? SIGPIPE : SIGXFSZ);
    const timespec now{};
    // A zero timeout only polls: a signal that was ignored is never pending, and waiting for it
    // would hang. One left pending would strike when the mask is restored.
    sigtimedwait(&raised, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error == 0;
}
