// A program of its own on the routine set and the emulated PC: it shows the
// shipped picture and puts the palette routines to work. It fades the picture
// in from black, turns the colour wheel at its centre by cycling palette
// entries, saves the palette to a file of its own and loads it back after a
// moment of black, and fades out. Every step waits for the vertical retrace,
// so it runs at the monitor's pace; any key ends it.
#include "palette_show.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame.h"
#include "gfx/gfx.h"
#include "load_picture.h"
#include "platform/pc.h"
#include "program_name.h"

std::uint8_t palette[768];

namespace {

std::uint8_t shown[768];  // what the DAC shows during the fades

enum class Outcome { Finished, Stopped, PaletteFileFailed };

// Why the palette's file failed, for the one line the show ends with.
std::string paletteFileError;

// `what` and the reason errno gives, where a call left one.
Outcome paletteFileFailed(const std::string& what) {
  paletteFileError = what + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
  return Outcome::PaletteFileFailed;
}

// The current folder, named in the message where the show cannot make its own in it.
std::string currentFolder() {
  char path[4096];
  return ::getcwd(path, sizeof path) ? path : ".";
}

// One step of the show, then a frame: false once a key asks to stop.
bool frameDone() {
  return !frameEndsTheShow();
}

// The palette at level/32 of its intensities: the fades' arithmetic, one
// level a frame. gfxFadeIn and gfxFadeOut run all 32 levels back to back,
// faster than any frame, so a fade meant to be watched is stepped here.
void showLevel(int level) {
  for (int i = 0; i < 768; ++i) shown[i] = static_cast<std::uint8_t>(palette[i] * level / 32);
  gfxSetPalette(0, 256, shown);
}

bool fade(int from, int to) {
  const int step = from < to ? 1 : -1;
  for (int level = from;; level += step) {
    showLevel(level);
    if (!frameDone()) return false;
    if (level == to) return true;
  }
}

Outcome show() {
  if (!fade(0, kFadeLevels)) return Outcome::Stopped;

  for (int frame = 0; frame < kCycleFrames; ++frame) {
    gfxCycleLeft(kWheelFirst, kWheelEntries - 1, palette);  // the wheel turns a step
    if (frame % 4 == 0) gfxCycleRight(kCentreFirst, kCentreEntries - 1, palette);
    if (!frameDone()) return Outcome::Stopped;
  }

  // The palette as it now stands goes to a file; the screen goes black, and
  // the file brings the colours back. The file is in a folder that this run
  // makes for itself, so no file of the user's is written or removed and
  // shows side by side each have their own; its name is short, as the
  // palette routines need (68 characters at most).
  char folder[] = ".palette-show-XXXXXX";
  errno = 0;
  if (!mkdtemp(folder))
    return paletteFileFailed("cannot make a folder for the palette's file in \"" + currentFolder() +
                             "\"");
  const std::string file = std::string(folder) + "/" + kPaletteFile;
  errno = 0;
  const bool saved = gfxSavePalette(file.c_str(), palette);
  if (!saved) paletteFileFailed("cannot save the palette to \"" + file + "\"");
  gfxBlackPalette(palette);
  bool dark = true;
  for (int frame = 0; frame < kDarkFrames && dark; ++frame) dark = frameDone();
  errno = 0;
  const bool loaded = saved && gfxLoadPalette(file.c_str(), palette);
  if (saved && !loaded) paletteFileFailed("cannot load the palette back from \"" + file + "\"");
  std::remove(file.c_str());  // only what this run made: the file, then its folder
  std::remove(folder);
  if (!loaded) return Outcome::PaletteFileFailed;
  if (!dark || !frameDone()) return Outcome::Stopped;

  return fade(kFadeLevels, 0) ? Outcome::Finished : Outcome::Stopped;
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  gfxSetMode(0x13);
  gfxExtendMode();
  gfxBlackPalette(shown);  // the picture arrives unseen, then fades in
  if (!loadPictureOrSay(programName(argv[0]), vgaScreen, palette)) return 1;
  const Outcome outcome = show();
  gfxSetMode(3);
  if (outcome == Outcome::PaletteFileFailed) {
    std::fprintf(stderr, "%s: %s\n", programName(argv[0]), paletteFileError.c_str());
    return 1;
  }
  return 0;
}
