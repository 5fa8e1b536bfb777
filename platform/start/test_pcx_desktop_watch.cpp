// The opens of the offered test.pcx, seen by the kernel (inotify): whatever
// way the program reads it, and without touching its times, which a
// filesystem mounted noatime does not keep.
#include "test_pcx_desktop_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

int watcher = -1;
bool opened = false;

}  // namespace

bool testPcxWatchOpens(const char* path) {
  if (watcher >= 0) ::close(watcher);
  opened = false;
  watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watcher < 0) return false;
  if (inotify_add_watch(watcher, path, IN_OPEN) < 0) {
    ::close(watcher);
    watcher = -1;
    return false;
  }
  return true;
}

TestPcxOpened testPcxOpenedSinceWatch() {
  if (watcher < 0) return TestPcxOpened::Unknown;
  // A queue that overflowed held opens too; a file taken away (IN_IGNORED) is no open.
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = ::read(watcher, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return opened ? TestPcxOpened::Yes : TestPcxOpened::Unknown;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & (IN_OPEN | IN_Q_OVERFLOW)) opened = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened ? TestPcxOpened::Yes : TestPcxOpened::No;
}
