// The page's keys: the DOS codes the browser's key events give, and the keys
// the page keeps for itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/browser/keys.h"
#include "machine/keyboard.h"

namespace {

using Action = BrowserKey::Action;

// One row of a table: a key event's name and modifier state as passed to browserKey, then the
// result expected of it. The rows are filled by position, so reordering the four bools would still
// compile and silently change what each row tests.
struct KeyCase {
  const char* key;
  bool ctrl, alt, meta, repeat;
  Action action;
  // A character gives one code; an arrow, function or editing key gives two, a 0 and then its scan
  // code, so ArrowUp is {0, kScanUp}. Empty where the program gets nothing.
  std::vector<int> codes;
};

// Takes only the first `count` codes, so comparing the vectors checks the number of codes as well
// as their values, and a count of 0 equals a row's empty list.
std::vector<int> codesOf(const BrowserKey& k) {
  return {k.codes, k.codes + k.count};
}

// Alt does not by itself take a key from the program: "@" with Alt still gives its character,
// while Enter with Alt, in the next test, gives none.
TEST(BrowserKeys, GiveTheDosCodesOfTheWindow) {
  const KeyCase cases[] = {
      {"a", false, false, false, false, Action::Program, {'a'}},
      {"A", false, false, false, false, Action::Program, {'A'}},
      {" ", false, false, false, false, Action::Program, {' '}},
      {"~", false, false, false, true, Action::Program, {'~'}},    // typed keys repeat
      {"é", false, false, false, false, Action::Program, {0x82}},  // code page 437
      {"@", false, true, false, false, Action::Program, {'@'}},    // AltGr on many layouts
      {"€", false, false, false, false, Action::Browser, {}},      // not in the code page
      {"Enter", false, false, false, false, Action::Program, {kKeyEnter}},
      {"Escape", false, false, false, false, Action::Program, {kKeyEscape}},
      {"Backspace", false, false, false, false, Action::Program, {kKeyBackspace}},
      {"ArrowUp", false, false, false, false, Action::Program, {0, kScanUp}},
      {"ArrowDown", false, false, false, false, Action::Program, {0, kScanDown}},
      {"ArrowLeft", false, false, false, false, Action::Program, {0, kScanLeft}},
      {"ArrowRight", false, false, false, false, Action::Program, {0, kScanRight}},
      {"F1", false, false, false, false, Action::Program, {0, kScanF1}},
      {"F10", false, false, false, false, Action::Program, {0, kScanF10}},
      {"Home", false, false, false, false, Action::Program, {0, kScanHome}},
      {"End", false, false, false, false, Action::Program, {0, kScanEnd}},
      {"Insert", false, false, false, false, Action::Program, {0, kScanInsert}},
      {"Delete", false, false, false, false, Action::Program, {0, kScanDelete}},
      {"PageUp", false, false, false, false, Action::Program, {0, kScanPageUp}},
      {"PageDown", false, false, false, false, Action::Program, {0, kScanPageDown}},
  };
  for (const KeyCase& c : cases) {
    const BrowserKey k = browserKey(c.key, c.ctrl, c.alt, c.meta, c.repeat);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the key's name
    // in the message tells which row failed.
    EXPECT_EQ(k.action, c.action) << c.key;
    EXPECT_EQ(codesOf(k), c.codes) << c.key;
  }
}

// Modifiers count as much as the name: ArrowUp gives two codes on its own above, but with Ctrl it
// is left to the browser.
TEST(BrowserKeys, ThePagesOwnKeysAndTheBrowsersNeverReachTheProgram) {
  const KeyCase cases[] = {
      {"F11", false, false, false, false, Action::Fullscreen, {}},
      {"Tab", false, false, false, false, Action::Browser, {}},  // to the next control
      {"Enter", false, true, false, false, Action::Fullscreen, {}},
      {"F12", false, false, false, false, Action::Screenshot, {}},
      // Held down, a page key is still taken from the browser but does nothing more.
      {"F11", false, false, false, true, Action::Program, {}},
      {"F12", false, false, false, true, Action::Program, {}},
      {"r", true, false, false, false, Action::Browser, {}},  // reload
      {"w", false, false, true, false, Action::Browser, {}},  // close the tab
      {"ArrowUp", true, false, false, false, Action::Browser, {}},
      {"Shift", false, false, false, false, Action::Browser, {}},
      {"Dead", false, false, false, false, Action::Browser, {}},
      {"Unidentified", false, false, false, false, Action::Browser, {}},
      {"F13", false, false, false, false, Action::Browser, {}},
      {"", false, false, false, false, Action::Browser, {}},
      {"\xC3", false, false, false, false, Action::Browser, {}},  // a cut UTF-8 sequence
  };
  for (const KeyCase& c : cases) {
    const BrowserKey k = browserKey(c.key, c.ctrl, c.alt, c.meta, c.repeat);
    EXPECT_EQ(k.action, c.action) << c.key;
    // The action alone would not prove that nothing reaches the program: a held F11 has the same
    // Action::Program as a typed letter, and only the count of 0 tells them apart.
    EXPECT_EQ(k.count, 0) << c.key;
  }
}

}  // namespace
