// Palette routines: the DAC upload, raw palette files, fades and colour cycles.
// Every colour reaches the DAC through gfxSetPalette, which writes only the
// DAC's write-index and data ports.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/gfx.h"
#include "base/file.h"
#include "platform/pc.h"

std::uint8_t gfxPalette[768];

namespace {

constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;

constexpr int kEntries = 256;
constexpr std::size_t kPaletteBytes = 3 * kEntries;
constexpr std::size_t kMaxNameChars = 68;  // the load name's buffer holds these and the zero
constexpr int kFadeSteps = 32;             // level 32 of 32 is the palette itself

// ---- Fades ----

// The target byte counts as signed; after the shift the low 8 bits (bits 5 to
// 12 of the product) are kept. For 0..127 that is level * c / 32 rounded down.
std::uint8_t scaleToLevel(std::uint8_t target, int level) {
  return static_cast<std::uint8_t>((static_cast<std::int8_t>(target) * level) >> 5);
}

// A fade covers DAC entries first to number - 1 and the same bytes of the
// target and of gfxPalette. Outside 0..255 there is no entry to start from.
bool fadeRange(std::int16_t first, std::int16_t& number) {
  if (number < 0 || first < 0 || first >= kEntries) return false;
  number = std::min<std::int16_t>(number, kEntries);
  return true;
}

// Every level is built afresh from the target, never from the level before.
void showLevel(std::int16_t first, std::int16_t number, const std::uint8_t* palette, int level) {
  for (int i = 3 * first; i < 3 * number; ++i) gfxPalette[i] = scaleToLevel(palette[i], level);
  gfxSetPalette(first, number, gfxPalette + 3 * first);
}

// ---- Cycles ----

// The run is entries first to first + number, and it must lie in the buffer.
bool cycleRunFits(std::int16_t first, std::int16_t number) {
  return first >= 0 && number >= 0 && first + number < kEntries;
}

// ---- Saving ----

// Symbolic links followed this far and no further, as the system itself does.
constexpr int kMaxLinkHops = 40;

// The file that `name` stands for once symbolic links are followed, which
// need not exist yet: a dangling link names the file to create. Relative
// links count from the folder of the link. False for a loop.
bool followLinks(const char* name, std::string& target) {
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

// The temporary file sits in the target's own folder, so that the final rename
// stays within one file system and replaces the target in a single step.
std::string tempNameBeside(const std::string& target) {
  return target.substr(0, target.rfind('/') + 1) + ".palette-XXXXXX";
}

// The replacement takes on what it replaces, as far as the saver may give it:
// the owner and group (the group bits fall back to the others' when the group
// cannot be kept), and the permission bits. A new file gets what creating it
// directly would: 0666 less the umask.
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

// Writes the palette to the open descriptor and closes it, on every path. The
// stream is flushed and synced so that a short write or a full disk shows
// here, before the rename, and not as a truncated file later.
bool writeAndClose(int fd, const std::uint8_t* palette, const struct stat* old) {
  if (!takeOverFile(fd, old)) {
    ::close(fd);
    return false;
  }
  std::FILE* pFile = ::fdopen(fd, "wb");
  if (!pFile) {
    ::close(fd);
    return false;
  }
  const bool written = std::fwrite(palette, 1, kPaletteBytes, pFile) == kPaletteBytes &&
                       std::fflush(pFile) == 0 && ::fsync(::fileno(pFile)) == 0;
  const bool closed = std::fclose(pFile) == 0;
  return written && closed;
}

}  // namespace

// ---- DAC upload ----

void gfxSetPalette(std::int16_t first, std::int16_t number, const std::uint8_t* palette) {
  if (number < first) return;
  // The end is tested after each entry is sent, so number == first still
  // sends entry first; and never more entries than the DAC has.
  const int entries = std::clamp(number - first, 1, kEntries);
  outportb(kDacWriteIndexPort, static_cast<std::uint8_t>(first));
  // Red, green, blue per entry, straight from the buffer: the DAC itself
  // drops bits 6 and 7 and moves to the next entry after each blue.
  for (int i = 0; i < 3 * entries; ++i) outportb(kDacDataPort, palette[i]);
}

void gfxBlackPalette(std::uint8_t* palette) {
  std::memset(palette, 0, kPaletteBytes);
  gfxSetPalette(0, kEntries, palette);
}

// ---- Palette files ----

bool gfxLoadPalette(const char* palFName, std::uint8_t* palette) {
  char palFilename[kMaxNameChars + 1];
  // A longer name would not fit, and a shortened one would open another file.
  if (std::strlen(palFName) > kMaxNameChars) return false;
  std::snprintf(palFilename, sizeof palFilename, "%s", palFName);

  int error = 0;
  const File pFile(openRegularFile(palFilename, error));
  if (!pFile) return false;
  // A short file still fills the bytes it has, but is not shown.
  if (std::fread(palette, 1, kPaletteBytes, pFile.get()) != kPaletteBytes) return false;
  gfxSetPalette(0, kEntries, palette);
  return true;
}

bool gfxSavePalette(const char* palFile, const std::uint8_t* palette) {
  std::string target;
  if (!followLinks(palFile, target)) return false;
  // What writing in place would refuse is refused here too: a file the saver
  // may not write, and anything but a regular file.
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists &&
      (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
    return false;

  std::string tempName = tempNameBeside(target);
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) return false;
  const bool saved = writeAndClose(fd, palette, exists ? &old : nullptr) &&
                     std::rename(tempName.c_str(), target.c_str()) == 0;
  if (!saved) std::remove(tempName.c_str());
  return saved;
}

// ---- Fades and cycles ----

void gfxFadeIn(std::int16_t first, std::int16_t number, const std::uint8_t* palette) {
  if (!fadeRange(first, number)) return;
  for (int level = 1; level <= kFadeSteps; ++level) showLevel(first, number, palette, level);
}

void gfxFadeOut(std::int16_t first, std::int16_t number, const std::uint8_t* palette) {
  if (!fadeRange(first, number)) return;
  for (int level = kFadeSteps - 1; level >= 0; --level) showLevel(first, number, palette, level);
}

// Each entry of the run takes the colour of the one above it; the last takes the first's.
void gfxCycleLeft(std::int16_t first, std::int16_t number, std::uint8_t* palette) {
  if (!cycleRunFits(first, number)) return;
  std::uint8_t* run = palette + 3 * first;
  std::uint8_t tmp[3];
  std::memcpy(tmp, run, 3);
  std::memmove(run, run + 3, 3 * number);
  std::memcpy(run + 3 * number, tmp, 3);
  gfxSetPalette(0, kEntries, palette);
}

// Each entry of the run takes the colour of the one below it; the first takes the last's.
void gfxCycleRight(std::int16_t first, std::int16_t number, std::uint8_t* palette) {
  if (!cycleRunFits(first, number)) return;
  std::uint8_t* run = palette + 3 * first;
  std::uint8_t tmp[3];
  std::memcpy(tmp, run + 3 * number, 3);
  std::memmove(run + 3, run, 3 * number);
  std::memcpy(run, tmp, 3);
  gfxSetPalette(0, kEntries, palette);
}
