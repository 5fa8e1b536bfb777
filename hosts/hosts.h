// What shows the machine to a person: nothing, a window, the terminal (and,
// in the web build, a page). Each host is made from its settings and knows
// nothing of the command line.
#pragma once

#include <memory>
#include <string>

#include "machine/host.h"
#include "machine/monitor.h"

struct HostSettings {
  Monitor monitor = Monitor::Vga;
  int scale = 3;            // window: its first size, a 320 * scale pixel wide frame
  bool fullscreen = false;  // window: start full screen
  std::string saveFolder;   // window: where F12 saves the screen; empty: the current folder
  bool trueColour = false;  // terminal: 24-bit colour whatever COLORTERM says
};

// Shows nothing and reads no keys: for recording and scripted runs.
std::unique_ptr<Host> makeNullHost();

// A window (SDL2). Null with a reason when no window can be opened.
std::unique_ptr<Host> makeWindowHost(const HostSettings& settings, std::string& error);

// The terminal on standard output. Null with a reason when it is not usable.
// 24-bit colour where `trueColour` or COLORTERM says so (truecolor, 24bit),
// else the nearest of the 256 xterm colours.
std::unique_ptr<Host> makeTerminalHost(const HostSettings& settings, std::string& error);
