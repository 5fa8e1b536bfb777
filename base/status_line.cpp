// The status line: its text written with a carriage return and the
// terminal's erase-to-end-of-line, and whether one shows.
#include "base/status_line.h"

#include <unistd.h>

#include <csignal>

#include "base/file.h"

namespace {

constexpr char kEraseLine[] = "\r\x1b[K";
volatile std::sig_atomic_t shown = 0;

}  // namespace

void statusLineShow(const std::string& text) {
  const std::string line = kEraseLine + text;
  int error = 0;
  writeAll(STDERR_FILENO, line.data(), line.size(), error);
  shown = 1;
}

void statusLineClear() {
  if (!shown) return;
  shown = 0;
  const ssize_t ignored = ::write(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
  (void)ignored;
}
