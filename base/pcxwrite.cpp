// The PCX encoder: the standard header, a screen image's runs, the palette
// after its marker, and the file written in one step.
#include "base/pcxwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/replace.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr std::uint8_t kCountBase = 0xC0;  // 11xxxxxx
// The count has the six bits below the two flag bits; 64 would spill into them and read as a run
// of 0.
constexpr int kLongestRun = 63;
constexpr std::uint8_t kPaletteMarker = 12;

}  // namespace

std::vector<std::uint8_t> pcxStandardHeader() {
  std::vector<std::uint8_t> header(128, 0);
  const auto put16 = [&](int at, int value) {
    header[at] = static_cast<std::uint8_t>(value & 0xFF);
    header[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  header[0] = 10;        // manufacturer
  header[1] = 5;         // version: a 256-colour palette trails the file
  header[2] = 1;         // encoding: run-length coded
  header[3] = 8;         // bits per pixel
  put16(8, kWidth - 1);  // xMax; xMin and yMin at 4 and 6 stay 0
  put16(10, kHeight - 1);
  put16(12, kWidth);  // hRes
  put16(14, kHeight);
  header[65] = 1;     // colour planes
  put16(66, kWidth);  // bytes per line
  put16(68, 1);       // palette type: colour
  return header;
}

std::vector<std::uint8_t> pcxEncodePixels(const std::uint8_t* image) {
  std::vector<std::uint8_t> coded;
  // The worst case: every pixel a lone value of 0xC0 or above, two bytes each.
  coded.reserve(2 * kWidth * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    const std::uint8_t* line = image + row * kWidth;
    for (int x = 0; x < kWidth;) {
      const std::uint8_t value = line[x];
      int run = 1;
      while (x + run < kWidth && run < kLongestRun && line[x + run] == value) ++run;
      // Five pixels of 7 become C5 07 and a single 7 stays 07, but a lone C5 must go as C1 C5, or
      // it would be read as a count.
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
  std::vector<std::uint8_t> file = pcxStandardHeader();
  const std::vector<std::uint8_t> coded = pcxEncodePixels(image);
  file.insert(file.end(), coded.begin(), coded.end());
  file.push_back(kPaletteMarker);
  for (int k = 0; k < 768; ++k) file.push_back(static_cast<std::uint8_t>(palette[k] << 2));
  return file;
}

// Through links to the file they name, written beside it and renamed over it
// as the palette save does (base/replace.h); a device or a FIFO takes the
// bytes as they come.
bool pcxWriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::string target;
  if (!followLinks(path, target)) {
    errno = ELOOP;
    return false;
  }
  int error = 0;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes.data(), bytes.size(), error);
    // A failed close leaves its own errno, unless the write had already failed: then the write's
    // error is reported.
    if (::close(fd) != 0 && written) return false;
    errno = error;
    return written;
  }
  FileReplacement replacement;
  // If the write fails, commit is skipped and the destructor of `replacement` removes the new
  // file.
  const bool ok = replacement.begin(target, ".pcx-", error) &&
                  writeAll(replacement.fd(), bytes.data(), bytes.size(), error) &&
                  replacement.commit(error);
  // kNotRegularFile is -1, which is no errno value.
  if (!ok) errno = error == kNotRegularFile ? EINVAL : error;
  return ok;
}
