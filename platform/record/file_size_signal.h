// A file size limit (ulimit -f) is an error like any other while a recording
// is written, not a signal that ends the process: while one of these lives,
// SIGXFSZ is held on this thread, so the write past the limit fails with
// EFBIG and the writer ends the run with its reason; the signal that write
// raised is taken before the old mask returns.
#pragma once

#include <signal.h>

class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld();
  ~FileSizeSignalHeld();
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t previous_;
};
