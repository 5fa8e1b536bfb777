// The GIF's file beside its target: made under a name that tells its run,
// locked while the run lives, removed however the run ends where it can be.
#include "record/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/quoted_name.h"
#include "machine/machine.h"

namespace {

constexpr std::string_view kPrefix = ".rotozoom-";

// What a fatal signal removes, in fixed storage that the handler reaches
// without allocating. A program records once; tests open a few at a time.
struct Slot {
  volatile std::sig_atomic_t used;
  int folder;
  char name[64];
  char message[8192];  // said when the file cannot be removed
  std::size_t messageLength;
};
constexpr int kSlots = 4;
Slot slots[kSlots];

// No signal while a file is made and put on the list, or taken off it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The run that made a file named like ours (the prefix, a pid, '-', six
// letters or digits), or 0 for any other name.
long runOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  long pid = 0;
  std::size_t i = 0;
  for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i)
    pid = pid * 10 + (name[i] - '0');
  // Too large for a pid, it would wrap to one that kill() takes for a process group.
  if (i == 0 || pid > std::numeric_limits<pid_t>::max() || name.size() != i + 7 || name[i] != '-')
    return 0;
  for (char c : name.substr(i + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return pid;
}

// Removes the files in `folder` that runs now gone left behind: the pid in
// the name is no live process, and no one holds the file's lock (a run seen
// from another pid namespace still does). Only regular files of our own user.
void clearLeftBehind(int folder) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder we may write in but not list
  DIR* dir = fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const long pid = runOf(entry->d_name);
    if (pid <= 0 || pid == self || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    const int fd =
        openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(folder, entry->d_name, 0);
    ::close(fd);
  }
  closedir(dir);
}

void leaveList(ScratchFile& file) {
  if (file.slot >= 0) {
    SignalsHeld held;
    slots[file.slot].used = 0;
  }
  file.slot = -1;
  if (file.folder >= 0) ::close(file.folder);
  file.folder = -1;
}

}  // namespace

int scratchCreate(const std::string& folder, ScratchFile& file, std::string& error) {
  const std::string shown = folder.empty() ? "." : folder;
  // O_PATH: a folder we may write in but not read is still one to write in.
  const int dir = ::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = "cannot write in " + quotedName(shown) + ": " + std::strerror(errno);
    return -1;
  }
  clearLeftBehind(dir);

  std::string path = folder + std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX";
  int fd, why;
  {
    SignalsHeld held;
    fd = mkostemp(path.data(), O_CLOEXEC);
    why = errno;
    file.slot = -1;
    for (int i = 0; fd >= 0 && i < kSlots && file.slot < 0; ++i) {
      if (slots[i].used) continue;
      Slot& s = slots[i];
      s.folder = dir;
      std::snprintf(s.name, sizeof s.name, "%s", path.c_str() + folder.size());
      // Said by the handler, which cannot quote a name itself.
      std::snprintf(s.message, sizeof s.message, "%s: cannot remove the unfinished recording %s\n",
                    machineProgramName(), quotedName(path).c_str());
      s.messageLength = std::strlen(s.message);
      s.message[s.messageLength - 1] = '\n';  // a name too long to say whole still ends the line
      s.used = 1;
      file.slot = i;
    }
  }
  if (fd < 0) {
    ::close(dir);
    error = "cannot write in " + quotedName(shown) + ": " + std::strerror(why);
    return -1;
  }
  flock(fd, LOCK_EX | LOCK_NB);  // ours, and new: nobody else holds it
  file.path = path;
  file.name = path.substr(folder.size());
  file.folder = dir;
  return fd;
}

bool scratchPlace(ScratchFile& file, const std::string& target) {
  if (renameat(file.folder, file.name.c_str(), AT_FDCWD, target.c_str()) != 0) return false;
  leaveList(file);
  file.path.clear();
  return true;
}

bool scratchRemove(ScratchFile& file, std::string& why) {
  if (file.path.empty()) return true;
  const bool removed = unlinkat(file.folder, file.name.c_str(), 0) == 0 || errno == ENOENT;
  const int reason = errno;
  if (!removed)
    why = "the unfinished " + quotedName(file.path) + " is left behind: " + std::strerror(reason);
  leaveList(file);
  file.path.clear();
  return removed;
}

void scratchRemoveAllFromSignal() {
  const int savedErrno = errno;
  for (Slot& s : slots) {
    if (!s.used) continue;
    if (unlinkat(s.folder, s.name, 0) != 0 && errno != ENOENT) {
      const ssize_t ignored = ::write(STDERR_FILENO, s.message, s.messageLength);
      (void)ignored;
    }
    s.used = 0;
  }
  errno = savedErrno;
}
