// Files as every layer opens and writes them: input files (pictures,
// palettes) regular only and never a wait, a stream that closes itself on
// every way out, and writes that go out whole or say why not.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closed when it goes; a caller that must see the close fail releases it and
// calls fclose itself.
using File = std::unique_ptr<std::FILE, FileCloser>;

// What openRegularFile leaves in `error` for a file that is there but is not
// a regular file (a FIFO, a device, a socket).
constexpr int kNotRegularFile = -1;

// Opens `name` for reading as a binary stream, or returns
// null with `error` set to the errno of the failure, EISDIR for a directory,
// or kNotRegularFile. The open itself does not wait: a FIFO without a writer
// would otherwise hold it for ever, where not even Ctrl-C reaches a program
// whose terminal is in raw mode.
inline std::FILE* openRegularFile(const char* name, int& error) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st;
  error = ::fstat(fd, &st) != 0  ? errno
          : S_ISDIR(st.st_mode)  ? EISDIR
          : !S_ISREG(st.st_mode) ? kNotRegularFile
                                 : 0;
  if (error != 0) {
    ::close(fd);
    return nullptr;
  }
  // Reads of a regular file never wait anyway; the stream reads as any other.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    error = errno;
    ::close(fd);
  }
  return file;
}

// Writes all `size` bytes to `fd`, through short writes and interruptions.
// False with `error` set to the errno of the failure (ENOSPC where the
// system wrote nothing and said nothing). A reader that went away or a file
// size limit is an error like any other here, not a signal that ends the
// process.
bool writeAll(int fd, const void* data, std::size_t size, int& error);
