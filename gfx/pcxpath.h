// PCX files by any path the system takes, for the tools, tests and benchmarks.
// The loader refuses names over 68 characters (its name buffer holds no more),
// and a checkout or a user's folder can be far deeper than that: a longer path
// is opened here and handed to the loader as /dev/fd/N, which always fits.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "gfx/gfx.h"

// A name of at most 68 characters for the file at `path`, good while this lives.
class PcxName {
 public:
  explicit PcxName(const std::string& path) {
    if (path.size() <= 68) {
      name_ = path;
      return;
    }
    // Non-blocking, so that a FIFO is opened by the loader only, as under a short name.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return;
    }
    name_ = "/dev/fd/" + std::to_string(fd_);
  }
  ~PcxName() {
    if (fd_ >= 0) close(fd_);
  }
  PcxName(const PcxName&) = delete;
  PcxName& operator=(const PcxName&) = delete;

  // Empty when the file cannot be opened; error() then says why.
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string name_, error_;
};

// gfxLoadPCX for any path; on failure `why` (when not null) gets the reason.
inline std::uint8_t* pcxLoadPath(const std::string& path, std::uint8_t* image,
                                 std::uint8_t* palette, std::string* why = nullptr) {
  const PcxName shortName(path);
  std::uint8_t* loaded =
      shortName.name().empty() ? nullptr : gfxLoadPCX(shortName.name().c_str(), image, palette);
  if (loaded == nullptr && why != nullptr)
    *why = shortName.name().empty() ? shortName.error() : gfxGetPCXError();
  return loaded;
}
