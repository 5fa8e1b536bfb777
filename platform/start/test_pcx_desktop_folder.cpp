// The private folder a --picture is shown from, made under TMPDIR and gone
// however the run ends.
#include "start/test_pcx_desktop_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/fatal_signals.h"
#include "base/file.h"
#include "base/quoted_name.h"

namespace {

// Fixed buffers, so that a signal handler can reach them without allocating.
char folderPath[4096];
char filePath[4096 + 16];
volatile std::sig_atomic_t folderMade = 0;

// The folder to make ours in: TMPDIR, else /tmp; absolute, since the run
// changes into the folder it makes and removes it from there. False with a
// reason naming TMPDIR when it is set but names no folder. `named` is the
// folder as a message names it: TMPDIR=... where that chose it.
bool temporaryFolder(std::filesystem::path& folder, std::string& named, std::string& error) {
  const char* tmpdir = std::getenv("TMPDIR");
  if (!tmpdir) {
    folder = "/tmp";
    named = quotedName("/tmp");
    return true;
  }
  named = "TMPDIR=" + quotedName(tmpdir);
  if (!*tmpdir) {
    error = "TMPDIR is set but empty: set it to a folder, or unset it for /tmp";
    return false;
  }
  std::error_code ec;
  folder = std::filesystem::absolute(tmpdir, ec);
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    error = named + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

void testPcxFolderRemove() {
  if (!folderMade) return;
  folderMade = 0;
  ::unlink(filePath);
  ::rmdir(folderPath);
}

bool testPcxFolderEnter(const std::vector<std::uint8_t>& pcx, std::string& error) {
  std::filesystem::path temp;
  std::string named;
  if (!temporaryFolder(temp, named, error)) return false;
  const std::string pattern = (temp / "rotozoom-XXXXXX").string();
  if (pattern.size() >= sizeof folderPath) {
    error = "the temporary folder's path is too long: " + quotedName(temp.string());
    return false;
  }
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(testPcxFolderRemove);
    runOnFatalSignal(testPcxFolderRemove);
  }
  // No signal between the folder's making and its being known to the handlers.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  std::memcpy(folderPath, pattern.c_str(), pattern.size() + 1);
  const bool made = mkdtemp(folderPath) != nullptr;
  const int why = errno;
  if (made) {
    std::snprintf(filePath, sizeof filePath, "%s/test.pcx", folderPath);
    folderMade = 1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (!made) {
    error = "cannot make a folder in " + named + ": " + std::strerror(why);
    return false;
  }

  const int fd = ::open(filePath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  int writeError = errno;
  bool ok = fd >= 0 && writeAll(fd, pcx.data(), pcx.size(), writeError);
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (ok && ::chdir(folderPath) != 0) {
    ok = false;
    writeError = errno;
  }
  if (!ok) {
    error = "cannot write " + quotedName(filePath) + ": " + std::strerror(writeError);
    testPcxFolderRemove();
    return false;
  }
  return true;
}

std::string testPcxPathFromFolder(const std::string& folder, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return folder.ends_with('/') ? folder + path : folder + '/' + path;
}
