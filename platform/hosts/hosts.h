// What shows the machine to a person: nothing, a window, the terminal (and,
// in the web build, a page). Each host is made from its settings and knows
// nothing of the command line.
#pragma once

#include <memory>
#include <string>

#include "machine/host.h"
#include "machine/monitor.h"

// How the terminal shows the picture: as the terminal's answers say (Auto),
// or as named.
enum class TerminalPicture { Auto, Kitty, Sixel, Iterm, Cells };

struct HostSettings {
  Monitor monitor = Monitor::Vga;
  // window: its first size, a 320 * scale pixel wide frame; terminal: the
  // largest scale of a picture in pixels
  int scale = 3;
  bool fullscreen = false;  // window: start full screen
  // window and page: whole pixels only where they nearly fill (Sharp), or wherever one fits
  MonitorScaling scaling = MonitorScaling::Sharp;
  std::string saveFolder;   // window: where F12 saves the screen; empty: the current folder
  bool trueColour = false;  // terminal: 24-bit colour whatever COLORTERM says
  TerminalPicture terminalPicture = TerminalPicture::Auto;
};

// Shows nothing and reads no keys: for recording and scripted runs.
std::unique_ptr<Host> makeNullHost();

// A window (SDL2). Null with a reason when no window can be opened.
std::unique_ptr<Host> makeWindowHost(const HostSettings& settings, std::string& error);

// The terminal on standard output. Null with a reason when it is not usable.
// The picture in pixels where the terminal shows them (kitty's graphics,
// sixel, iTerm2's images: asked of the terminal, or `terminalPicture`), else
// in cells: 24-bit colour where `trueColour` or COLORTERM says so (truecolor,
// 24bit), else the nearest of the 256 xterm colours.
std::unique_ptr<Host> makeTerminalHost(const HostSettings& settings, std::string& error);
