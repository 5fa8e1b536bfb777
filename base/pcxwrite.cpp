/*
 * Builds a PCX file in memory, header first, then coded pixels, marker and palette, and separately
 * puts finished bytes on disk. The encoder reads exactly 64000 pixels and 768 palette bytes from
 * bare pointers, so callers must supply that much. Writing splits on what the path leads to: a
 * regular file, a new one or a folder goes through FileReplacement, anything else is written
 * directly.
 */
#include "base/pcxwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

PcxHeader pcxStandardHeader() {
  PcxHeader header{};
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

std::vector<std::uint8_t> pcxHeaderBytes(const PcxHeader& header) {
  std::vector<std::uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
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
  std::vector<std::uint8_t> file = pcxHeaderBytes(pcxStandardHeader());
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
