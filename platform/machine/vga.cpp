// The adapter model at work: the port handlers, the BIOS mode set, the
// palettes a mode set loads, and the screen snapshot hosts compare with.
#include "machine/vga.h"

#include <cstring>

namespace {

// Port 0x3C8: the next triple written goes to this entry.
void writeDacWriteIndexPort(VgaAdapter& vga, std::uint8_t value) {
  vga.dacWriteIndex = value;
  vga.dacPhase = 0;
  vga.dacState = 0;
}

// Port 0x3C7: the next triple read comes from this entry.
void writeDacReadIndexPort(VgaAdapter& vga, std::uint8_t value) {
  vga.dacReadIndex = value;
  vga.dacReadPhase = 0;
  vga.dacState = 3;
}

// Port 0x3C9: red, green, blue in turn; the DAC keeps only the low six bits,
// and the third byte completes the entry and moves to the next one (255 wraps to 0).
void writeDacDataPort(VgaAdapter& vga, std::uint8_t value) {
  vga.dacLatch[vga.dacPhase] = value & 0x3F;
  if (++vga.dacPhase < 3) return;
  vga.dacPhase = 0;
  vga.dac[vga.dacWriteIndex] = {vga.dacLatch[0], vga.dacLatch[1], vga.dacLatch[2]};
  ++vga.dacWriteIndex;  // an 8-bit index wraps by itself
}

// Port 0x3C9 read: the entry's red, green, blue in turn, six bits each; after
// blue the read index moves on.
std::uint8_t readDacDataPort(VgaAdapter& vga) {
  const VgaDacEntry& e = vga.dac[vga.dacReadIndex];
  const std::uint8_t value = vga.dacReadPhase == 0   ? e.red
                             : vga.dacReadPhase == 1 ? e.green
                                                     : e.blue;
  if (++vga.dacReadPhase == 3) {
    vga.dacReadPhase = 0;
    ++vga.dacReadIndex;
  }
  return value;
}

// Port 0x3C2.
void writeMiscOutputPort(VgaAdapter& vga, std::uint8_t value) {
  vga.miscOutput = value;
  ++vga.miscWrites;
}

// Port 0x3DA: bit 3 while the beam is in the vertical retrace, and bit 0 with
// it (the display is blanked then too).
std::uint8_t readInputStatusPort(const VgaAdapter& vga) {
  return vga.verticalRetrace ? 0x09 : 0x00;
}

// A mode set reloads every register the model holds.
void setMode(VgaAdapter& vga, std::uint8_t mode) {
  switch (mode) {
    case kVgaModeGraphics:
      std::memset(vga.memory, 0, kVgaScreenBytes);
      vgaDefaultPalette(vga.dac);
      vga.miscOutput = kVgaMiscMode13;
      break;
    case kVgaModeText:
      vgaTextPalette(vga.dac);
      vga.miscOutput = kVgaMiscMode3;
      break;
    default:
      return;  // no other mode exists on this adapter
  }
  vga.mode = mode;
  vga.dacWriteIndex = 0;
  vga.dacPhase = 0;
  vga.dacReadIndex = 0;
  vga.dacReadPhase = 0;
  vga.dacState = 0;
  ++vga.modeSets;
}

}  // namespace

void vgaPowerOn(VgaAdapter& vga, std::uint8_t* memory) {
  vga = VgaAdapter{};
  vga.memory = memory;
  std::memset(memory, 0, kVgaMemoryBytes);
  vgaTextPalette(vga.dac);
  vga.miscOutput = kVgaMiscMode3;
  vga.mode = kVgaModeText;
  vga.verticalRetrace = true;  // so that a program's first wait for the retrace takes one frame
}

void vgaWritePort(VgaAdapter& vga, std::uint16_t port, std::uint8_t value) {
  ++vga.portWrites;
  switch (port) {
    case kVgaMiscOutputPort:
      writeMiscOutputPort(vga, value);
      break;
    case kVgaDacReadIndexPort:
      writeDacReadIndexPort(vga, value);
      break;
    case kVgaDacWriteIndexPort:
      writeDacWriteIndexPort(vga, value);
      break;
    case kVgaDacDataPort:
      writeDacDataPort(vga, value);
      break;
    default:
      break;  // nothing else is wired up; writes go nowhere
  }
}

std::uint8_t vgaReadPort(VgaAdapter& vga, std::uint16_t port) {
  switch (port) {
    case kVgaDacReadIndexPort:
      return vga.dacState;
    case kVgaDacWriteIndexPort:
      return vga.dacWriteIndex;
    case kVgaDacDataPort:
      return readDacDataPort(vga);
    case kVgaMiscOutputReadPort:
      return vga.miscOutput;
    case kVgaInputStatusPort:
      return readInputStatusPort(vga);
    default:
      return 0xFF;
  }
}

void vgaBiosVideo(VgaAdapter& vga, std::uint16_t ax) {
  const std::uint8_t function = ax >> 8;
  if (function == 0x00) setMode(vga, static_cast<std::uint8_t>(ax & 0xFF));
}

bool vgaSnapshotMatches(const VgaSnapshot& shot, const VgaAdapter& vga) {
  return vgaSnapshotDacMatches(shot, vga) &&
         std::memcmp(shot.pixels, vga.memory, kVgaScreenBytes) == 0;
}

bool vgaSnapshotDacMatches(const VgaSnapshot& shot, const VgaAdapter& vga) {
  return shot.taken && std::memcmp(shot.dac, vga.dac, sizeof shot.dac) == 0;
}

void vgaTakeSnapshot(VgaSnapshot& shot, const VgaAdapter& vga) {
  std::memcpy(shot.pixels, vga.memory, kVgaScreenBytes);
  std::memcpy(shot.dac, vga.dac, sizeof shot.dac);
  shot.taken = true;
}

int vgaMonitorLines(std::uint8_t misc) {
  switch (misc & 0xC0) {
    case 0x40:  // vertical positive, horizontal negative
      return 400;
    case 0x80:  // vertical negative, horizontal positive
      return 350;
    case 0xC0:  // both negative
      return 480;
    default:  // both positive: reserved; monitors treat it as 768 or as 400
      return 400;
  }
}

void vgaDefaultPalette(VgaDacEntry (&dac)[256]) {
  // The sixteen text colours.
  static constexpr VgaDacEntry kStandard[16] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  // Each hue ring is five levels from a floor to a peak: three intensities
  // (peak 63, 28, 16), each at three saturations (the floor rising toward the peak).
  static constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

  int k = 0;
  for (const VgaDacEntry& e : kStandard) dac[k++] = e;
  for (std::uint8_t g : kGrey) dac[k++] = {g, g, g};
  for (const auto& v : kLevels) {
    const std::uint8_t lo = v[0], hi = v[4];
    // 24 hues: blue, up to magenta, red, yellow, green, cyan and back toward blue.
    for (int i = 0; i < 4; ++i) dac[k++] = {v[i], lo, hi};  // blue -> magenta
    for (int i = 4; i > 0; --i) dac[k++] = {hi, lo, v[i]};  // magenta -> red
    for (int i = 0; i < 4; ++i) dac[k++] = {hi, v[i], lo};  // red -> yellow
    for (int i = 4; i > 0; --i) dac[k++] = {v[i], hi, lo};  // yellow -> green
    for (int i = 0; i < 4; ++i) dac[k++] = {lo, hi, v[i]};  // green -> cyan
    for (int i = 4; i > 0; --i) dac[k++] = {lo, v[i], hi};  // cyan -> blue
  }
  while (k < 256) dac[k++] = {0, 0, 0};
}

void vgaTextPalette(VgaDacEntry (&dac)[256]) {
  for (int i = 0; i < 256; ++i) {
    if (i >= 64) {
      dac[i] = {0, 0, 0};
      continue;
    }
    auto level = [i](int twoThirds, int oneThird) {
      return static_cast<std::uint8_t>(((i >> twoThirds) & 1) * 42 + ((i >> oneThird) & 1) * 21);
    };
    dac[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
}

void vgaNoteScreen(VgaAdapter& vga, VgaSnapshot& last) {
  if (vgaSnapshotMatches(last, vga)) return;
  if (!vgaSnapshotDacMatches(last, vga)) ++vga.dacChanges;
  ++vga.screenChanges;
  vgaTakeSnapshot(last, vga);
}
