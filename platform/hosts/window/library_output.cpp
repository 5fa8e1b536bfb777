// The libraries' standard error held back in a memory file.
#include "library_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

// Points standard error at a memory file until take() restores it and returns what collected
// there. sink_ is set only after each setup step has worked, so after a failed setup or an earlier
// take() the destructor's call does nothing.
LibraryOutput::LibraryOutput(bool held) {
  if (!held) return;
  std::fflush(stderr);
  const int sink = memfd_create("rotozoom-library-output", MFD_CLOEXEC);
  if (sink < 0) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(sink, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    close(sink);
    return;
  }
  sink_ = sink;
}

std::string LibraryOutput::take() {
  if (sink_ < 0) return {};
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  char text[1024];
  const ssize_t n = pread(sink_, text, sizeof text, 0);
  close(sink_);
  sink_ = -1;
  std::string said;
  std::string line;
  // The pass at i == n ends a last line without a newline: "a\n\nb" gives "a; b".
  for (ssize_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos)
      said += (said.empty() ? "" : "; ") + line;
    line.clear();
  }
  return said;
}
