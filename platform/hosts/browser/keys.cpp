// The browser host's keys: the page's key names and modifiers as DOS key codes.
#include "hosts/browser/keys.h"

#include "base/utf8.h"
#include "machine/keyboard.h"

namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t code;  // a character code, or the scan code after a 0 when `scan`
  bool scan;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", kKeyEnter, false},
    {"Escape", kKeyEscape, false},
    {"Backspace", kKeyBackspace, false},
    {"ArrowUp", kScanUp, true},
    {"ArrowDown", kScanDown, true},
    {"ArrowLeft", kScanLeft, true},
    {"ArrowRight", kScanRight, true},
    {"Home", kScanHome, true},
    {"End", kScanEnd, true},
    {"PageUp", kScanPageUp, true},
    {"PageDown", kScanPageDown, true},
    {"Insert", kScanInsert, true},
    {"Delete", kScanDelete, true},
    {"F1", kScanF1 + 0, true},
    {"F2", kScanF1 + 1, true},
    {"F3", kScanF1 + 2, true},
    {"F4", kScanF1 + 3, true},
    {"F5", kScanF1 + 4, true},
    {"F6", kScanF1 + 5, true},
    {"F7", kScanF1 + 6, true},
    {"F8", kScanF1 + 7, true},
    {"F9", kScanF1 + 8, true},
    {"F10", kScanF10, true},
};

// The one character of `text` in UTF-8, or -1 when it is not exactly one.
long singleCharacter(std::string_view text) {
  if (text.empty()) return -1;
  const Utf8Char next = utf8Next(text);
  if (next.bytes != text.size() || next.c == kUtf8Broken) return -1;
  return static_cast<long>(next.c);
}

}  // namespace

BrowserKey browserKey(std::string_view key, bool ctrl, bool alt, bool meta, bool repeat) {
  BrowserKey result;
  auto pageKey = [&](BrowserKey::Action action) {
    result.action = repeat ? BrowserKey::Action::Program : action;  // taken, with no codes
    return result;
  };
  if (key == "F11" || (alt && key == "Enter")) return pageKey(BrowserKey::Action::Fullscreen);
  if (key == "F12") return pageKey(BrowserKey::Action::Screenshot);
  // Reload, close the tab, copy: those belong to the browser; Tab and
  // Shift+Tab move between the page's controls, as in any page.
  if (ctrl || meta || key == "Tab") return result;

  for (const NamedKey& named : kNamedKeys) {
    if (named.name != key) continue;
    result.action = BrowserKey::Action::Program;
    if (named.scan) result.codes[result.count++] = 0;
    result.codes[result.count++] = named.code;
    return result;
  }
  if (const long c = singleCharacter(key); c >= 0) {
    if (const int code = keyboardCharacterCode(static_cast<char32_t>(c)); code >= 0) {
      result.action = BrowserKey::Action::Program;
      result.codes[result.count++] = static_cast<std::uint8_t>(code);
    }
  }
  // Shift, dead keys, media keys, characters the code page lacks: nothing for the program.
  return result;
}
