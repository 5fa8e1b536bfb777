// The file beside a recording's target, and its rename into place.
#include "replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "base/quoted_name.h"
#include "base/replace.h"
#include "file_size_signal.h"
#include "record/names.h"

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
  // Through links, the file they lead to is the one replaced (made, for a
  // dangling one), and they stay: as the GIF's and the palette save's.
  if (!followLinks(path, final_)) {
    error = named + ": " + std::strerror(ELOOP);
    return false;
  }
  // A name too long or refused by the file system is found now, not after the run.
  if (!exists && !recordNameCanBeMade(path, error)) return false;
  std::string why;
  fd_ = scratchCreate(recordFolderOf(final_), scratch_, why);
  if (fd_ < 0) {
    error = named + ": " + why;
    return false;
  }
  takeOverFile(fd_, exists ? &st : nullptr);
  return true;
}

bool ReplacedFile::fail(const std::string& why) {
  if (error_.empty()) error_ = quotedName(path_) + ": " + why;
  discard();
  return false;
}

bool ReplacedFile::append(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  int err = 0;
  if (!writeAll(fd_, data, size, err)) return fail(std::strerror(err));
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
