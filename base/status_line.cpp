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
  // Marked as showing before it is written: a signal delivered as the write
  // returns runs its handler before the next statement, and must still find
  // a line to take away (an erase of a line not yet written is harmless).
  shown = 1;
  int error = 0;
  writeAll(STDERR_FILENO, line.data(), line.size(), error);
}

void statusLineClear() {
  if (!shown) return;
  shown = 0;
  const ssize_t ignored = ::write(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
  (void)ignored;
}
