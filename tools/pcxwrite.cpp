#include "tools/pcxwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gfx/gfxfile.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr std::uint8_t kCountBase = 0xC0;  // 11xxxxxx
constexpr int kLongestRun = 63;
constexpr std::uint8_t kPaletteMarker = 12;

}  // namespace

pcxHeaderS pcxStandardHeader() {
  pcxHeaderS header{};
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xMax = kWidth - 1;
  header.yMax = kHeight - 1;
  header.hRes = kWidth;
  header.vRes = kHeight;
  header.colorPlanes = 1;
  header.bytesPerLine = kWidth;
  header.paletteType = 1;
  return header;
}

std::vector<std::uint8_t> pcxHeaderBytes(const pcxHeaderS& header) {
  std::vector<std::uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

std::vector<std::uint8_t> pcxEncodePixels(const std::uint8_t* image) {
  std::vector<std::uint8_t> coded;
  coded.reserve(2 * kWidth * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    const std::uint8_t* line = image + row * kWidth;
    for (int x = 0; x < kWidth;) {
      const std::uint8_t value = line[x];
      int run = 1;
      while (x + run < kWidth && run < kLongestRun && line[x + run] == value) ++run;
      if (run > 1 || value >= kCountBase) {
        coded.push_back(static_cast<std::uint8_t>(kCountBase | run));
      }
      coded.push_back(value);
      x += run;
    }
  }
  return coded;
}

std::vector<std::uint8_t> pcxEncode(const std::uint8_t* image, const std::uint8_t* palette) {
  std::vector<std::uint8_t> file = pcxHeaderBytes(pcxStandardHeader());
  const std::vector<std::uint8_t> coded = pcxEncodePixels(image);
  file.insert(file.end(), coded.begin(), coded.end());
  file.push_back(kPaletteMarker);
  for (int k = 0; k < 768; ++k) file.push_back(static_cast<std::uint8_t>(palette[k] << 2));
  return file;
}

namespace {

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a name leads to through any symbolic links, so that a link is
// kept and the file it names replaced, as writing through it would.
std::string linkedFile(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char to[4096];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
    if (n < 0) return path;
    to[n] = 0;
    const std::size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? std::string(to)
                                                      : path.substr(0, slash + 1) + to;
  }
  return path;
}

}  // namespace

bool pcxWriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  const std::string target = linkedFile(path);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {  // a device or a FIFO takes the bytes as they come
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
  }
  // Anything else is written beside the file and takes its place only when
  // complete, so that a full disk or a limit on the file size leaves the old
  // one as it was.
  std::string scratch = target.substr(0, target.rfind('/') + 1) + ".pcx-XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return false;
  // The new file takes on the old one's owner and group where it may, and its
  // permissions; a new one gets 0666 less the umask, as creating it would.
  mode_t mode = 0666;
  if (exists) {
    mode = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, -1, old.st_gid);
  } else {
    const mode_t mask = ::umask(0);  // the only way to read it; put straight back
    ::umask(mask);
    mode &= ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  int why = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && ::rename(scratch.c_str(), target.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(scratch.c_str());
    errno = why;
  }
  return ok;
}
