// A file replaced by one written beside it and renamed over it.
#include "base/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "base/file.h"

namespace {

// Symbolic links followed this far and no further, as the system itself does.
constexpr int kMaxLinkHops = 40;

}  // namespace

bool followLinks(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
    const std::string_view to(link, static_cast<std::size_t>(n));
    const auto slash = target.rfind('/');
    if (to.front() == '/' || slash == std::string::npos)
      target = to;
    else
      target = target.substr(0, slash + 1).append(to);
  }
  return false;
}

bool takeOverFile(int fd, const struct stat* old) {
  if (!old) {
    const mode_t mask = ::umask(0);  // the only way to read it; put straight back
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  mode_t mode = old->st_mode & 0777;
  if (::fchown(fd, old->st_uid, old->st_gid) != 0 && ::fchown(fd, -1, old->st_gid) != 0)
    mode = (mode & 0707) | ((mode & 07) << 3);
  return ::fchmod(fd, mode) == 0;
}

bool FileReplacement::begin(const std::string& path, const char* prefix, int& error) {
  discard();
  folderRefused_ = false;
  if (!followLinks(path, target_)) {
    error = ELOOP;
    return false;
  }
  // What writing in place would refuse is refused here too: a file the
  // caller may not write, and anything but a regular file.
  struct stat old;
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    error = errno;
    return false;
  }
  if (exists) {
    error = S_ISDIR(old.st_mode)                                            ? EISDIR
            : !S_ISREG(old.st_mode)                                         ? kNotRegularFile
            : ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 ? errno
                                                                            : 0;
    if (error != 0) return false;
  }

  // Beside the target, so that the rename stays within one file system and
  // replaces it in a single step.
  std::string scratch = target_.substr(0, target_.rfind('/') + 1) + prefix + "XXXXXX";
  const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    folderRefused_ = true;
    return false;
  }
  fd_ = fd;
  scratch_ = scratch;
  if (!takeOverFile(fd_, exists ? &old : nullptr)) {
    error = errno;
    discard();
    return false;
  }
  return true;
}

bool FileReplacement::commit(int& error) {
  error = 0;
  if (fd_ < 0) {
    error = EBADF;
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(scratch_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return false;
  }
  scratch_.clear();
  return true;
}

void FileReplacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!scratch_.empty()) ::unlink(scratch_.c_str());
  scratch_.clear();
}
