// Standard input copied into a file without a name.
#include "base/standard_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"

StandardInputFile::~StandardInputFile() {
  // A read() that fails midway leaves its partial copy in fd_, so it is closed here whatever
  // read() returned; -1 means no copy was made.
  if (fd_ >= 0) ::close(fd_);
}

bool StandardInputFile::read(std::uint64_t limit, std::string& error) {
  // Closed (<&-), the copy made next would take its place and read itself.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
    error = "standard input is closed";
    return false;
  }
  if (::isatty(STDIN_FILENO)) {
    error = "standard input is a terminal; give a file, or send one with < or a pipe";
    return false;
  }
  fd_ = ::memfd_create("standard-input", MFD_CLOEXEC);
  if (fd_ < 0) {
    // No memory files here: an unlinked temporary file does as well.
    if (std::FILE* f = std::tmpfile()) {
      // fclose closes the stream's own descriptor; the duplicate keeps the unlinked file alive
      // after it.
      fd_ = ::dup(::fileno(f));
      std::fclose(f);
    }
  }
  if (fd_ < 0) {
    error = std::string("cannot keep standard input: ") + std::strerror(errno);
    return false;
  }
  char block[65536];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    total += static_cast<std::uint64_t>(n);
    // Tested before the block is written, so the copy never grows past the limit; exactly `limit`
    // bytes pass, and so does empty input.
    if (total > limit) {
      error = "standard input holds more than " + std::to_string(limit >> 20) +
              " MiB, more than any picture read";
      return false;
    }
    int why = 0;
    if (!writeAll(fd_, block, static_cast<std::size_t>(n), why)) {
      error = std::string("cannot keep standard input: ") + std::strerror(why);
      return false;
    }
  }
  // The loop leaves the descriptor's offset at the end. On Linux, opening this name opens the file
  // anew at offset 0, so no rewind is needed.
  path_ = "/dev/fd/" + std::to_string(fd_);
  return true;
}
