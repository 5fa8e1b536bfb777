#include "platform/machine/vga.h"

#include <cstring>

#include "platform/pc.h"

alignas(64) std::uint8_t pcVideoMemory[kVgaMemoryBytes];

namespace {

VgaAdapter adapter = {pcVideoMemory, {}, 0, 0, {}, kVgaMiscMode3, kVgaModeText, 0, 0, 0};
bool paletteLoaded = false;  // the power-on DAC is filled on first use
VgaPortWatch portWatch = nullptr;

void ensurePowerOn() {
  if (!paletteLoaded) {
    vgaDefaultPalette(adapter.dac);
    paletteLoaded = true;
  }
}

// Port 0x3C8: the next triple written goes to this entry.
void dacWriteIndex(std::uint8_t value) {
  adapter.dacWriteIndex = value;
  adapter.dacPhase = 0;
}

// Port 0x3C9: red, green, blue in turn; the DAC keeps only the low six bits,
// and the third byte completes the entry and moves to the next one (255 wraps to 0).
void dacData(std::uint8_t value) {
  adapter.dacLatch[adapter.dacPhase] = value & 0x3F;
  if (++adapter.dacPhase < 3) return;
  adapter.dacPhase = 0;
  adapter.dac[adapter.dacWriteIndex] = {adapter.dacLatch[0], adapter.dacLatch[1],
                                        adapter.dacLatch[2]};
  ++adapter.dacWriteIndex;  // an 8-bit index wraps by itself
}

// Port 0x3C2.
void miscOutput(std::uint8_t value) {
  adapter.miscOutput = value;
  ++adapter.miscWrites;
}

void setMode(std::uint8_t mode) {
  switch (mode) {
    case kVgaModeGraphics:
      std::memset(pcVideoMemory, 0, kVgaScreenBytes);
      vgaDefaultPalette(adapter.dac);
      paletteLoaded = true;
      adapter.miscOutput = kVgaMiscMode13;
      break;
    case kVgaModeText:
      adapter.miscOutput = kVgaMiscMode3;
      break;
    default:
      return;  // no other mode exists on this adapter
  }
  adapter.mode = mode;
  adapter.dacWriteIndex = 0;
  adapter.dacPhase = 0;
  ++adapter.modeSets;
}

}  // namespace

const VgaAdapter& vgaState() {
  ensurePowerOn();
  return adapter;
}

void vgaReset() {
  std::memset(pcVideoMemory, 0, sizeof pcVideoMemory);
  adapter = VgaAdapter{pcVideoMemory, {}, 0, 0, {}, kVgaMiscMode3, kVgaModeText, 0, 0, 0};
  vgaDefaultPalette(adapter.dac);
  paletteLoaded = true;
}

void vgaPortWrite(std::uint16_t port, std::uint8_t value) {
  ensurePowerOn();
  ++adapter.portWrites;
  switch (port) {
    case kVgaMiscOutputPort:
      miscOutput(value);
      break;
    case kVgaDacWriteIndexPort:
      dacWriteIndex(value);
      break;
    case kVgaDacDataPort:
      dacData(value);
      break;
    default:
      break;  // nothing else is wired up; writes go nowhere
  }
  if (portWatch) portWatch(port, value);
}

void vgaWatchPorts(VgaPortWatch watch) { portWatch = watch; }

void vgaBiosVideo(std::uint16_t ax) {
  ensurePowerOn();
  const std::uint8_t function = ax >> 8;
  if (function == 0x00) setMode(static_cast<std::uint8_t>(ax & 0xFF));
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
