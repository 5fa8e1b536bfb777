// The window's keys: typed text and the keys without a character.
#include "keys.h"

#include "base/utf8.h"
#include "machine/keyboard.h"

// Feeds typed text to the keyboard and maps SDL keys without a character to scan codes. The loop
// takes one decoded character at a time; one that is broken or has no keyboard code is dropped,
// but its bytes are still removed so that the loop advances.
void windowPushText(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char u = utf8Next(text);
    if (u.bytes == 0) return;  // cut short: nothing more is coming with this event
    if (const int code = keyboardCharacterCode(u.c); u.c != kUtf8Broken && code >= 0)
      keyboardPush(static_cast<std::uint8_t>(code));
    text.remove_prefix(u.bytes);
  }
}

std::uint8_t windowDosScan(SDL_Keycode key) {
  // SDL numbers F1 to F10 consecutively: F3 gives kScanF1 + 2.
  if (key >= SDLK_F1 && key <= SDLK_F10)
    return static_cast<std::uint8_t>(kScanF1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_UP:
      return kScanUp;
    case SDLK_DOWN:
      return kScanDown;
    case SDLK_LEFT:
      return kScanLeft;
    case SDLK_RIGHT:
      return kScanRight;
    case SDLK_HOME:
      return kScanHome;
    case SDLK_END:
      return kScanEnd;
    case SDLK_PAGEUP:
      return kScanPageUp;
    case SDLK_PAGEDOWN:
      return kScanPageDown;
    case SDLK_INSERT:
      return kScanInsert;
    case SDLK_DELETE:
      return kScanDelete;
    default:
      return 0;
  }
}
