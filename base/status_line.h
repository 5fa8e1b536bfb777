// The one line a run writes over in place on standard error while that is a
// terminal (a recording's progress). A message said while it shows goes on a
// line of its own: its saying clears the line first, and the next show puts
// it back.
#pragma once

#include <string>

// "\r", erase to the end of the line, then `text`: what the line now says.
// `text` is one line that fits the terminal's width.
void statusLineShow(const std::string& text);

// Takes the line away, where one shows; async-signal-safe, so that a signal
// that ends the process leaves no half line before the shell's prompt.
void statusLineClear();
