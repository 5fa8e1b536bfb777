// F12: the screen saved as the next free NAME-NNNN.png.
#pragma once

#include <cstdio>
#include <string>

#include "machine/monitor.h"
#include "machine/vga.h"

// Creates the first NAME-NNNN.png (NAME the program's) that does not exist in
// `folder` (empty: the current folder), exclusively: an existing name, a link
// even when it leads nowhere, is never opened, so a shot can neither overwrite
// a file nor land where a link points. Null with the reason when none can be made.
std::FILE* windowCreateScreenshot(const std::string& folder, std::string& name, std::string& error);

// The screen as the adapter holds it, 320 x 200 with the DAC's colours, and
// the shape of the pixels as `monitor` shows them, into the next free name in
// `folder`; a line on standard error says where, or why not.
void windowSaveScreen(const std::string& folder, Monitor monitor, const VgaAdapter& vga);
