// The private folder a --picture is shown from, made under TMPDIR and gone
// however the run ends.
#include "start/picture_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/fatal_signals.h"
#include "base/file.h"

namespace {

// Fixed buffers, so that a signal handler can reach them without allocating.
char folderPath[4096];
// Sixteen bytes more than the folder's buffer: "/test.pcx" and its terminator take ten, so the
// longest folder path still fits uncut.
char filePath[4096 + 16];
volatile std::sig_atomic_t folderMade = 0;

}  // namespace

void pictureFolderRemove() {
  if (!folderMade) return;
  // Cleared first, so that a later call, such as the exit handler's after a failed write, does
  // nothing.
  folderMade = 0;
  ::unlink(filePath);
  ::rmdir(folderPath);
}

bool pictureFolderEnter(const std::vector<std::uint8_t>& pcx, std::string& error) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return false;
  }
  const std::string pattern = (temp / "rotozoom-XXXXXX").string();
  // A path of 4095 characters is the longest that leaves room for the terminator.
  if (pattern.size() >= sizeof folderPath) {
    error = "the temporary folder's path is too long";
    return false;
  }
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(pictureFolderRemove);
    runOnFatalSignal(pictureFolderRemove);
  }
  // No signal between the folder's making and its being known to the handlers.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  // mkdtemp replaces the X's in place, so the buffer the handlers read ends up holding the real
  // name.
  std::memcpy(folderPath, pattern.c_str(), pattern.size() + 1);
  const bool made = mkdtemp(folderPath) != nullptr;
  // Saved at once, since the calls before the message is built may change errno.
  const int why = errno;
  if (made) {
    std::snprintf(filePath, sizeof filePath, "%s/test.pcx", folderPath);
    folderMade = 1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (!made) {
    error = "cannot make a folder in " + temp.string() + ": " + std::strerror(why);
    return false;
  }

  const int fd = ::open(filePath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  int writeError = errno;
  bool ok = fd >= 0 && writeAll(fd, pcx.data(), pcx.size(), writeError);
  // The descriptor is closed even after a failed write, but then the write's error is the one
  // kept.
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (ok && ::chdir(folderPath) != 0) {
    ok = false;
    writeError = errno;
  }
  if (!ok) {
    error = std::string("cannot write ") + filePath + ": " + std::strerror(writeError);
    pictureFolderRemove();
    return false;
  }
  return true;
}

// With isPattern, each '%' of the folder is doubled and those of the path are kept: "/a%b" and
// "out%d.gif" give "/a%%b/out%d.gif". An empty path stays empty.
std::string pathFromFolder(const std::string& folder, const std::string& path, bool isPattern) {
  if (path.empty() || path.front() == '/') return path;
  std::string prefix = folder;
  if (isPattern) {
    prefix.clear();
    for (char c : folder) {
      prefix += c;
      if (c == '%') prefix += '%';
    }
  }
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix + path;
}
