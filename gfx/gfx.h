// The graphics routine set: video modes and the framebuffer, the fixed-point
// lookup tables, the rotozoom renderer, the PCX loader and the palette routines.
//
// Fixed point throughout: 32-bit signed values times 1024, brought back with an
// arithmetic shift right by 10 (which rounds toward minus infinity).
#pragma once

#include <cstdint>

// ---- Video mode and screen access (demo/video.cpp) ----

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

// ---- Rotozoom renderer (demo/rotate.cpp) ----

// One frame: `screen` shows `image` turned by table index 255 - angle and
// zoomed by scaleTab[scale]; pixels whose source falls outside the picture
// are left as they were.
void gfxRotateFullScreenImage(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                              std::int16_t scale);

// ---- PCX loader (gfx/gfxpcx.cpp) ----

// ---- Palette (gfx/gfxpal.cpp) ----

// ---- The demonstration (demo/main.cpp) ----
