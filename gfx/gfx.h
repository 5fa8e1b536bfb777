// The graphics routine set: video modes and the framebuffer, the fixed-point
// lookup tables, the rotozoom renderer, the PCX loader and the palette routines.
//
// Fixed point throughout: 32-bit signed values times 1024, brought back with an
// arithmetic shift right by 10 (which rounds toward minus infinity).
//
// Where these routines differ from the ones they re-create, each to mend a
// plain fault, the routine's own comment says so under "Changed:". In short:
// the black palette, the palette load and the colour cycles upload all 256
// DAC entries (entry 255 was never set); the fade-in runs its levels 1 to 32
// and so ends on its target; a palette save refuses another user's file in a
// sticky folder; the demonstration ends with status 1 when its off-screen
// buffer cannot be allocated.
#pragma once

#include <cstdint>

// ---- Video mode and screen access (gfx/video.cpp) ----

// The mode 0x13 framebuffer at segment 0xA000, offset 0: 320 x 200 bytes,
// pixel (x, y) at y * 320 + x.
extern std::uint8_t* const vgaScreen;

// BIOS video service with the whole word as AX: below 256, "set video mode".
void gfxSetMode(std::int16_t mode);
// Miscellaneous Output 0xE3: the 480-line sync code on top of mode 0x13.
void gfxExtendMode();

// ---- Lookup tables (gfx/gfxmath.cpp) ----

extern std::int32_t sinTab[256], cosTab[256], scaleTab[128];
extern std::uint16_t yTab[200];  // row offsets; rows 103 and on exceed 32767, read as unsigned

void gfxInitTables();

// ---- Rotozoom renderer (gfx/rotate.cpp) ----

// One frame: `screen` shows `image` turned by table index 255 - angle and
// zoomed by scaleTab[scale]; pixels whose source falls outside the picture
// are left as they were.
void gfxRotateFullScreenImage(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                              std::int16_t scale);

// ---- PCX loader (gfx/gfxpcx.cpp) ----

// The 128-byte PCX header, read as stored: no gaps, 16-bit fields little-endian.
struct pcxHeaderS {
  std::int8_t manufacturer;             // 10
  std::int8_t version;                  // 5: a 256-colour palette trails the file
  std::int8_t encoding;                 // 1: run-length coded
  std::int8_t bitsPerPixel;             // per plane; the only field the loader looks at
  std::int16_t xMin, yMin, xMax, yMax;  // inclusive window, 0,0 - 319,199
  std::int16_t hRes, vRes;              // dots per inch
  std::uint8_t pal16[48];               // 16 x (red, green, blue)
  std::int8_t reserverd;
  std::int8_t colorPlanes;
  std::int16_t bytesPerLine;
  std::int16_t paletteType;  // 1 colour, 2 grey scale
  std::uint8_t filler[58];
};

// Decodes a 320 x 200, 8-bit run-length coded PCX file. With `image` equal
// to vgaScreen the pixels go straight into video memory and the result is
// vgaScreen; any other value (null included) is only a switch: a new 64000-byte
// screen image, cleared to 0, receives the picture and is the result, to be
// released with std::free. With `palette` not null, the file's last 768 bytes
// land there as DAC intensities (divided by four). Only a regular file is read:
// a FIFO or a device is refused at once, without waiting for it. A null result
// means the file was not loaded; gfxGetPCXError() says why.
std::uint8_t* gfxLoadPCX(const char* pcxFName, std::uint8_t* image, std::uint8_t* palette);

// Why the last failed gfxLoadPCX on this thread returned a null pointer, in a
// few words: "No such file or directory", "not a regular file", "not 8 bits
// per pixel", ...
const char* gfxGetPCXError();

// ---- Palette (gfx/gfxpal.cpp) ----
// A palette buffer is 768 bytes: 256 entries of red, green, blue, each a six-bit
// DAC intensity 0..63.

// The fades' scratch palette: zero at start, it keeps the last level a fade showed.
extern std::uint8_t gfxPalette[768];

// Sends DAC entries `first` to `number` - 1 (an exclusive end, but always at
// least entry `first`) from the start of `palette`, whatever `first` is.
// `number` < `first` writes nothing. Never more than 256 entries (768 bytes).
void gfxSetPalette(std::int16_t first, std::int16_t number, const std::uint8_t* palette);
// Clears the whole buffer to black and shows it.
// Changed: all 256 entries are sent. The routine this re-creates sent entries
// 0 to 254 (an exclusive end of 255), so entry 255 kept whatever it held.
void gfxBlackPalette(std::uint8_t* palette);
// Reads a raw 768-byte palette file (the first 768 bytes of a longer one) and
// shows it. False if the name is longer than 68 characters, the file cannot be
// opened or is not a regular file (a FIFO is refused without waiting), or it
// is short; a short file still fills the first bytes it has.
// Changed: all 256 entries are shown, entry 255 with them, as for the black palette.
bool gfxLoadPalette(const char* palFName, std::uint8_t* palette);
// Writes the 768 bytes to a temporary file beside the file `palFile` names and
// renames it over that file once complete: on failure the old file stays as it
// was. Through a symbolic link it is the file the link names that is written
// (created, for a dangling link), and the link stays. False, with nothing
// written, for a file the caller may not write, for what is not a regular file,
// and where the folder does not let a file be created. The new file keeps the
// old one's permission bits (and owner and group, where the caller may set
// them). A file with other hard links is replaced under this name only: the
// other names keep the old bytes.
// Changed: the routine this re-creates wrote the file in place, so that a save
// that failed part way left it cut short. Replacing it by a rename brings one
// refusal writing in place did not have: in a folder with the sticky bit set
// (as the shared temporary folder usually is), a file of another user's is refused even where it is
// writable to all, since only its owner, or the folder's, may rename over it there.
bool gfxSavePalette(const char* palFile, const std::uint8_t* palette);
// The fade-in shows `palette` at 1/32, 2/32, ..., 32/32, ending on the palette
// itself; the fade-out at 31/32 down to 0, ending black. Both cover DAC entries
// `first` to `number` - 1 from the same bytes of `palette`, built in `gfxPalette`
// at the same place; `number` above 256 counts as 256, and a negative `number`
// or a `first` outside 0..255 does nothing.
// Changed: the fade-in this re-creates ran its levels 0 to 31 and so never
// showed the palette itself. This one runs 1 to 32: it ends on the target,
// and its first upload is level 1, not black (a fade from black shows the
// black palette first).
void gfxFadeIn(std::int16_t first, std::int16_t number, const std::uint8_t* palette);
void gfxFadeOut(std::int16_t first, std::int16_t number, const std::uint8_t* palette);
// Rotate entries `first` to `first` + `number` (`number` + 1 of them) by one
// place, down (left) or up (right), and show the whole palette. Nothing happens
// if `first` or `number` is negative or `first` + `number` is above 255.
// Changed: the whole palette is all 256 entries, as for the black palette.
void gfxCycleLeft(std::int16_t first, std::int16_t number, std::uint8_t* palette);
void gfxCycleRight(std::int16_t first, std::int16_t number, std::uint8_t* palette);

// ---- The demonstration (demo/main.cpp) ----
// Changed: when its 64000-byte off-screen buffer cannot be allocated it says
// so and ends with status 1, not 0, so that a script sees the failure.

// The picture's palette as the loader delivers it, six-bit DAC intensities.
// The palette routines' parameters are named `palette` too, the name their
// callers know them by; inside a routine it is the caller's buffer, which may
// be this one or any other (-Wshadow says so, and it is meant).
extern std::uint8_t palette[768];
