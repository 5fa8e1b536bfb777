// The page's key events as the DOS keyboard gives them.
//
// A browser names each key it reports (KeyboardEvent.key): the character it
// types, or a word such as "ArrowUp" or "F5". The page's own keys (full
// screen, the screenshot), Tab (the way between the page's controls) and the
// browser's shortcuts never reach the program.
#pragma once

#include <cstdint>
#include <string_view>

struct BrowserKey {
  enum class Action {
    Browser,     // not ours: the browser does what it does with it
    Program,     // taken from the browser: `codes` go to the program (none for a repeated page key)
    Fullscreen,  // the page's full screen on and off
    Screenshot,  // the page saves the screen
  };
  Action action = Action::Browser;
  std::uint8_t codes[2] = {};
  int count = 0;
};

// `key` is the event's key name in UTF-8; a repeated page key does nothing more.
BrowserKey browserKey(std::string_view key, bool ctrl, bool alt, bool meta, bool repeat);
