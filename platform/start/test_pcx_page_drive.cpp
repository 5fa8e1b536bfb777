// The web module's disk: test.pcx in memory, under the C library's file calls.
#include "test_pcx_page_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <wasi/api.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

// Every descriptor reads these same bytes; an entry in `opens` keeps only its own position and
// flags. Until a file is inserted, each open fails with ENOENT.
std::vector<std::uint8_t> testPcx;
bool inserted = false;
bool opened = false;

// Descriptors 0 to 2 are the standard streams; the file takes the next ones.
constexpr int kFirstFd = 3, kFds = 8;
struct Open {
  bool used = false;
  long at = 0;
  long flags = 0;
};
Open opens[kFds];

// A descriptor is also the index into `opens`, so slots 0 to 2 stay unused. Null means out of
// range or not open.
Open* openFile(long fd) {
  return fd >= kFirstFd && fd < kFds && opens[fd].used ? &opens[fd] : nullptr;
}

// Drops one leading "./" or "/": "/test.pcx" matches, "dir/test.pcx" does not.
bool isTestPcx(std::string_view name) {
  if (name.starts_with("./"))
    name.remove_prefix(2);
  else if (name.starts_with("/"))
    name.remove_prefix(1);
  return name == "test.pcx";
}

}  // namespace

void testPcxPageDriveInsert(std::vector<std::uint8_t> file) {
  testPcx = std::move(file);
  inserted = true;
  opened = false;
}

bool testPcxPageDriveOpened() {
  return opened;
}

// The calls themselves, by the names the C library gives them: a system call
// returns minus the error, a WASI call returns the error.
extern "C" {

long __syscall_open(long path, long flags, ...) {
  if (!inserted || !isTestPcx(reinterpret_cast<const char*>(path))) return -ENOENT;
  // Only the access mode is tested, so other flags pass and are kept for F_GETFL.
  if ((flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  // The lowest free slot wins. Descriptors 3 to 7 allow five opens at once; a sixth gets EMFILE.
  for (int fd = kFirstFd; fd < kFds; ++fd)
    if (!opens[fd].used) {
      opens[fd] = {true, 0, flags};
      opened = true;
      return fd;
    }
  return -EMFILE;
}

long __syscall_fstat64(long fd, long buf) {
  if (!openFile(fd)) return -EBADF;
  struct stat* st = reinterpret_cast<struct stat*>(buf);
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(testPcx.size());
  st->st_blksize = 4096;
  return 0;
}

long __syscall_fcntl64(long fd, long cmd, ...) {
  Open* file = openFile(fd);
  if (!file) return fd >= 0 && fd < kFirstFd ? 0 : -EBADF;
  if (cmd == F_GETFL) return file->flags;
  if (cmd == F_SETFL) {
    va_list args;
    va_start(args, cmd);
    // The access mode stays as opened; F_SETFL replaces only the other flags.
    file->flags = (file->flags & O_ACCMODE) | (va_arg(args, int) & ~O_ACCMODE);
    va_end(args);
  }
  return 0;  // F_GETFD, F_SETFD and the rest: nothing to keep
}

__wasi_errno_t __wasi_fd_read(__wasi_fd_t fd, const __wasi_iovec_t* iovs, size_t count,
                              __wasi_size_t* done) {
  *done = 0;
  if (fd == 0) return 0;  // standard input: nothing, ever
  Open* file = openFile(fd);
  if (!file) return EBADF;
  for (size_t i = 0; i < count; ++i) {
    // With 1000 bytes and the position at 900, two 64-byte buffers get 64 and then 36. A position
    // at or past the end gives 0 bytes, which the caller sees as end of file.
    const long left = static_cast<long>(testPcx.size()) - file->at;
    const size_t n = std::min<size_t>(iovs[i].buf_len, left > 0 ? left : 0);
    std::memcpy(iovs[i].buf, testPcx.data() + file->at, n);
    file->at += static_cast<long>(n);
    *done += n;
  }
  return 0;
}

__wasi_errno_t __wasi_fd_seek(__wasi_fd_t fd, __wasi_filedelta_t offset, __wasi_whence_t whence,
                              __wasi_filesize_t* at) {
  Open* file = openFile(fd);
  if (!file) return fd < kFirstFd ? ESPIPE : EBADF;
  const long base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? file->at
                                         : static_cast<long>(testPcx.size());
  // Only a position before the start is refused. With 1000 bytes, -768 from the end lands on 232.
  if (base + offset < 0) return EINVAL;
  file->at = static_cast<long>(base + offset);
  *at = static_cast<__wasi_filesize_t>(file->at);
  return 0;
}

__wasi_errno_t __wasi_fd_close(__wasi_fd_t fd) {
  Open* file = openFile(fd);
  if (!file) return fd < kFirstFd ? 0 : EBADF;
  // Frees the slot for a later open; the bytes and `opened` stay as they are.
  file->used = false;
  return 0;
}
}
