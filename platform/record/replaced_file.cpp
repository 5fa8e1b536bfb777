// The file beside a recording's target, and its rename into place.
#include "platform/record/replaced_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/machine/quoted_name.h"

namespace {

// A file size limit is an error like any other here, not a signal that ends
// the process: the signal a failed write raises is taken before it is let through.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~FileSizeSignalHeld() {
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, SIGXFSZ);
    const timespec now{};
    sigtimedwait(&raised, nullptr, &now);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t previous_;
};

// The folder part of a name with its slash, empty for the current folder.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

ReplacedFile::~ReplacedFile() {
  discard();
}

bool ReplacedFile::open(const std::string& path, const char* kind, std::string& error) {
  path_ = final_ = path;
  const std::string named = quotedName(path);
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = named + ": " + std::strerror(errno);
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error = named + ": " + std::strerror(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    error = named + ": " + kind + " is completed at its end, so it goes only into a regular file";
    return false;
  }
  if (exists) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      final_ = real;
      std::free(real);
    }
  } else {
    // A name too long or refused by the file system is found now, not after the run.
    const int probe =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (probe < 0 && errno != EEXIST) {
      error = named + ": " + std::strerror(errno);
      return false;
    }
    if (probe >= 0) {
      ::close(probe);
      ::unlink(path.c_str());
    }
  }
  std::string why;
  fd_ = scratchCreate(folderOf(final_), scratch_, why);
  if (fd_ < 0) {
    error = named + ": " + why;
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  return true;
}

bool ReplacedFile::fail(const std::string& why) {
  if (error_.empty()) error_ = quotedName(path_) + ": " + why;
  discard();
  return false;
}

bool ReplacedFile::append(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  FileSizeSignalHeld held;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(std::strerror(n < 0 ? errno : ENOSPC));
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return stillThere();
}

bool ReplacedFile::patch(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  FileSizeSignalHeld held;
  const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(size)) return fail(std::strerror(n < 0 ? errno : ENOSPC));
  return true;
}

bool ReplacedFile::stillThere() {
  if (fd_ < 0) return false;
  // `rm -r` of the folder takes the file beside the target with it; the
  // writes would go on into a file nobody can reach.
  struct stat st;
  if (fstat(fd_, &st) == 0 && st.st_nlink == 0)
    return fail("the file being written was removed (its folder with it?)");
  return true;
}

bool ReplacedFile::commit() {
  if (fd_ < 0) return false;
  if (fsync(fd_) != 0) return fail(std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || !scratchPlace(scratch_, final_)) return fail(std::strerror(errno));
  return true;
}

void ReplacedFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::string why;
  if (!scratchRemove(scratch_, why) && error_.empty()) error_ = why;
}
