// The steps of the palette show, shared with its test.
#pragma once

// The colour wheel ring of the shipped picture is one run of 48 entries, and
// the 6 x 4 colours at its centre another of 24.
inline constexpr int kWheelFirst = 179, kWheelEntries = 48;
inline constexpr int kCentreFirst = 1, kCentreEntries = 24;

inline constexpr int kFadeLevels = 32;       // level 32 is the palette itself
inline constexpr int kCycleFrames = 2 * 48 + 12;  // the wheel turns two and a quarter times
inline constexpr int kDarkFrames = 35;       // half a second black before the saved palette returns
// The palette's file, in a folder .palette-show-XXXXXX that the show makes in
// the current folder for itself and removes again.
inline constexpr char kPaletteFile[] = "palette-show.pal";
