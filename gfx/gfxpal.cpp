// Palette routines: the DAC upload, raw palette files, fades and colour cycles.
// Every colour reaches the DAC through gfxSetPalette, which writes only the
// DAC's write-index and data ports.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/replace.h"
#include "gfx/gfx.h"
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

// Written beside the file and renamed over it (base/replace.h), so that a
// save that fails part way leaves the old palette as it was.
bool gfxSavePalette(const char* palFile, const std::uint8_t* palette) {
  FileReplacement replacement;
  int error = 0;
  return replacement.begin(palFile, ".palette-", error) &&
         writeAll(replacement.fd(), palette, kPaletteBytes, error) && replacement.commit(error);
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
