// The emulated VGA adapter: plain state that the port handlers and the BIOS
// mode call change, and that hosts and tests only read.
//
// Programs never include this header. They reach the adapter through
// platform/pc.h, exactly as a real-mode program reaches the hardware: port
// writes, the BIOS video service and the video memory window at 0xA000.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kVgaMemoryBytes = 65536;  // the window at segment 0xA000
inline constexpr std::size_t kVgaScreenBytes = 64000;  // what mode 0x13 shows of it
inline constexpr int kVgaWidth = 320;
inline constexpr int kVgaHeight = 200;

inline constexpr std::uint16_t kVgaMiscOutputPort = 0x3C2;      // write
inline constexpr std::uint16_t kVgaDacReadIndexPort = 0x3C7;    // write: index; read: DAC state
inline constexpr std::uint16_t kVgaDacWriteIndexPort = 0x3C8;   // write: index; read: it back
inline constexpr std::uint16_t kVgaDacDataPort = 0x3C9;         // write and read, a byte at a time
inline constexpr std::uint16_t kVgaMiscOutputReadPort = 0x3CC;  // read
inline constexpr std::uint16_t kVgaInputStatusPort = 0x3DA;     // read: bit 3 vertical retrace

// Miscellaneous Output values the BIOS loads with each mode.
inline constexpr std::uint8_t kVgaMiscMode13 = 0x63;  // 400-line sync code
inline constexpr std::uint8_t kVgaMiscMode3 = 0x67;   // 400 lines, 28 MHz clock for 720 dots
// What a program writes on top of mode 0x13 for square pixels: the same
// clock with the 480-line sync code (both polarities negative).
inline constexpr std::uint8_t kVgaMisc480Lines = 0xE3;

inline constexpr std::uint8_t kVgaModeText = 0x03;      // 80 x 25 colour text
inline constexpr std::uint8_t kVgaModeGraphics = 0x13;  // 320 x 200, 256 colours

struct VgaDacEntry {
  std::uint8_t red, green, blue;  // six-bit intensities, 0..63
};

struct VgaAdapter {
  std::uint8_t* memory;  // kVgaMemoryBytes of video memory; the picture is its first 64000
  VgaDacEntry dac[256];
  std::uint8_t dacWriteIndex;  // entry the next completed triple goes to
  std::uint8_t dacPhase;       // 0 red, 1 green, 2 blue: which byte the data port takes next
  std::uint8_t dacLatch[3];    // the bytes of the triple being written
  std::uint8_t dacReadIndex;   // entry the data port reads from
  std::uint8_t dacReadPhase;   // which of its bytes comes next
  std::uint8_t dacState;       // 0 after a write index was set, 3 after a read index
  std::uint8_t miscOutput;
  std::uint8_t mode;         // the BIOS mode last set
  bool verticalRetrace;      // the beam is in the vertical retrace (the machine's clock sets it)
  std::uint32_t modeSets;    // how many mode sets took effect
  std::uint64_t portWrites;  // every port write, ignored ones included
  std::uint64_t miscWrites;  // writes to the Miscellaneous Output register
  // Whether the screen changed, decided once for every host and recorder
  // (vgaNoteScreen): how many times the screen (pixels or DAC), and the DAC
  // alone, were found changed. A consumer keeps the count it last showed or
  // kept, and draws or keeps again only when it has moved. The machine's
  // resets carry them on, so a count never comes round to one a consumer holds.
  std::uint64_t screenChanges;
  std::uint64_t dacChanges;
};

// The screen as it was: the picture's 64000 pixels and the DAC (the machine's
// last frame, a recorder's frame waiting to be written).
struct VgaSnapshot {
  std::uint8_t pixels[kVgaScreenBytes];
  VgaDacEntry dac[256];
  bool taken = false;  // false: nothing held yet, nothing matches
};

// Whether the adapter shows what `shot` holds: pixels and DAC, or the DAC alone.
bool vgaSnapshotMatches(const VgaSnapshot& shot, const VgaAdapter& vga);
bool vgaSnapshotDacMatches(const VgaSnapshot& shot, const VgaAdapter& vga);

// What the adapter shows now, into `shot`.
void vgaTakeSnapshot(VgaSnapshot& shot, const VgaAdapter& vga);

// The verdict on the screen, against `last`, the screen as it was when last
// noted: where it changed, the counts move on and `last` takes the new one.
// The machine notes its screen once a frame, before it hands the adapter on.
void vgaNoteScreen(VgaAdapter& vga, VgaSnapshot& last);

// An adapter as it powers on, over 64 KiB of video memory of the caller's:
// the text console (mode 3) with the text palette, video memory zeroed.
void vgaPowerOn(VgaAdapter& vga, std::uint8_t* memory);

// The port handlers and the BIOS video service (platform/pc.h gives the
// machine's own adapter its program-side names). Ports the model does not hold
// take writes silently and read as 0xFF, as an unanswered bus does.
void vgaWritePort(VgaAdapter& vga, std::uint16_t port, std::uint8_t value);
std::uint8_t vgaReadPort(VgaAdapter& vga, std::uint16_t port);
void vgaBiosVideo(VgaAdapter& vga, std::uint16_t ax);

// Bits 7 and 6 of the Miscellaneous Output register give the sync polarities,
// which tell the monitor how many lines the picture has.
int vgaMonitorLines(std::uint8_t miscOutput);

// The BIOS default 256-colour palette that a mode 0x13 set loads.
void vgaDefaultPalette(VgaDacEntry (&dac)[256]);

// The palette a text mode set loads: the 64 colours of the 16-colour modes in
// entries 0..63 (two bits a primary: bits 2, 1, 0 give two thirds of red,
// green, blue, bits 5, 4, 3 one third), the rest black.
void vgaTextPalette(VgaDacEntry (&dac)[256]);
