// The machine's settings, taken from the command line.
#pragma once

#include <string>

enum class Display { Auto, Window, Terminal, None };

// How the emulated monitor shows mode 0x13's 400 lines.
enum class Monitor {
  Vga,     // as a VGA monitor does: sized by the sync code (480-line code: square pixels)
  Fill43,  // always fills a 4:3 frame
  Square,  // square pixels, no 4:3 correction
};

// How --picture fills the screen: cropped to fill it, or whole with bars.
enum class PictureFit { Cover, Contain };

struct Options {
  Display display = Display::Auto;
  Monitor monitor = Monitor::Vga;
  int scale = 3;  // the window's first size: a 320 * scale pixel wide frame
  bool fullscreen = false;
  int fps = 70;        // 0: as fast as the machine goes
  std::string record;  // empty: no recording
  long frames = -1;    // negative: a person at the keyboard
  // --fps display: the window sets fps to its display's refresh rate.
  bool fpsFromDisplay = false;
  std::string picture;  // empty: the program's own test.pcx
  PictureFit fit = PictureFit::Cover;
  std::string saveFolder;  // where F12 saves the screen; empty: the current folder
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

ParsedOptions parseOptions(int argc, const char* const* argv);

const char* usageText();
const char* versionText();
