// The window's screenshots.
#include "screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/quoted_name.h"
#include "base/status_line.h"
#include "base/unavailable.h"
#include "machine/machine.h"
#include "record/png.h"

// Saves the VGA screen as a numbered PNG. windowSaveScreen gets an open, empty file and its path
// from windowCreateScreenshot, writes the picture into it, and reports the outcome on standard
// error. The path comes back with the stream because a failed write must remove the file again.
std::FILE* windowCreateScreenshot(const std::string& folder, std::string& name,
                                  std::string& error) {
  const std::string program = machineProgramName();
  // Counting restarts at 0 on each call, so gaps are filled first: with 0000 and 0002 present, the
  // next shot is 0001.
  for (int n = 0; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string base = program + "-" + number + ".png";
    const std::string candidate = folder.empty() ? base : folder + "/" + base;
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a taken name moves on to the next number; another error, such as a missing folder, ends
    // the search at once.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = quotedName(candidate) + ": " + std::strerror(errno);
      return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
      // The reason is built before close and unlink, which may change errno.
      error = quotedName(candidate) + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(candidate.c_str());
      return nullptr;
    }
    name = candidate;
    return file;
  }
  error = program + "-0000..9999.png all exist";
  return nullptr;
}

void windowSaveScreen(const std::string& folder, Monitor monitor, const VgaAdapter& vga) {
  statusLineClear();  // what is said here, on a line of its own
  if (!pngSupported()) {
    std::fprintf(stderr, "%s: cannot save the screen: %s\n", machineProgramName(),
                 notBuiltReason("writes no PNG", "libpng", "PNG").c_str());
    return;
  }
  std::string name, error;
  std::FILE* file = windowCreateScreenshot(folder, name, error);
  bool saved = false;
  if (file) {
    const double aspect = monitorPixelAspect(monitor, vga.miscOutput).value();
    saved = writeIndexedPng(file, name, vga.memory, vga.dac, aspect, error);
    // Closing flushes buffered data, so a full disk may show only here; an earlier write error
    // keeps its own reason.
    if (std::fclose(file) != 0 && saved) {
      error = quotedName(name) + ": " + std::strerror(errno);
      saved = false;
    }
    if (!saved) ::unlink(name.c_str());  // ours, and only part of a picture
  }
  if (saved)
    std::fprintf(stderr, "%s: saved %s\n", machineProgramName(), quotedName(name).c_str());
  else
    std::fprintf(stderr, "%s: cannot save the screen: %s\n", machineProgramName(), error.c_str());
}
