// The terminal host's key decoder: raw input bytes to DOS key codes.
#include "hosts/terminal/keys.h"

#include "base/utf8.h"
#include "machine/keyboard.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kDel = 0x7F;     // what most terminals send for Backspace
constexpr std::uint8_t kScanCtrlAt = 3;  // Ctrl-@ (NUL) has no character in DOS: 0, 3
constexpr std::uint8_t kScanBackTab = 0x0F;

// A CSI longer than this without its final byte is noise, not a key.
constexpr std::size_t kMaxSequence = 32;
// Nor is a string (APC, DCS, OSC) longer than this without its terminator.
constexpr std::size_t kMaxString = 512;
constexpr unsigned char kBel = 0x07;

// "ESC [ n ~" (the editing block and function keys of the VT220 family).
std::uint8_t tildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(kScanF1 + n - 11);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(kScanF1 + 5 + n - 17);  // F6..F10
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

// The final letter of "ESC [ ... X" and "ESC O X".
std::uint8_t letterScan(unsigned char c) {
  switch (c) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(kScanF1 + c - 'P');  // F1..F4
    default:
      return 0;
  }
}

void pushChar(std::vector<TermKey>& keys, std::uint8_t c) {
  keys.push_back({TermKey::Kind::Char, c});
}
void pushScan(std::vector<TermKey>& keys, std::uint8_t scan) {
  if (scan) keys.push_back({TermKey::Kind::Scan, scan});
}

// One escape sequence at the front of `s` (s[0] is ESC): the bytes it takes,
// or 0 when it is not complete yet. Sequences of no key are taken silently.
std::size_t decodeEscape(std::string_view s, std::vector<TermKey>& keys) {
  if (s.size() < 2) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (at(1) == 'O') {  // SS3: cursor keys in application mode, F1..F4
    if (s.size() < 3) return 0;
    if (at(2) == 'M')
      pushChar(keys, kKeyEnter);  // keypad Enter
    else
      pushScan(keys, letterScan(at(2)));
    return 3;
  }
  if (at(1) == '_' || at(1) == 'P' || at(1) == ']' || at(1) == '^' || at(1) == 'X') {
    // APC, DCS, OSC, PM, SOS: a terminal's answer that came late (the host
    // asks what the terminal can show), taken whole up to its terminator.
    std::size_t i = 2;
    for (; i < s.size() && i < kMaxString; ++i) {
      if (at(i) == kBel) return i + 1;
      if (at(i) != kEsc) continue;
      if (i + 1 == s.size()) return 0;
      if (at(i + 1) == '\\') return i + 2;
      break;  // another sequence begins: this one was Alt+key
    }
    // Until it ends, or the timeout makes it Alt+key after all.
    if (i == s.size()) return 0;
    pushChar(keys, kKeyEscape);
    return 1;
  }
  if (at(1) != '[') {  // Escape and then a key of its own (Alt+key, or a second Escape)
    pushChar(keys, kKeyEscape);
    return 1;
  }
  if (s.size() < 3) return 0;
  if (at(2) == '[') {  // the Linux console's F1..F5: "ESC [ [ A".."E"
    if (s.size() < 4) return 0;
    if (at(3) >= 'A' && at(3) <= 'E')
      pushScan(keys, static_cast<std::uint8_t>(kScanF1 + at(3) - 'A'));
    return 4;
  }
  // CSI: parameter and intermediate bytes 0x20..0x3F, then a final byte.
  // A private marker first ("ESC [ ? ...") makes it an answer, never a key.
  const bool answer = at(2) == '?' || at(2) == '>' || at(2) == '=' || at(2) == '<';
  std::size_t i = 2;
  int first = 0;  // the first parameter; "ESC [ 1 ; 5 A" (with a modifier) is still Up
  bool inFirst = true;
  while (i < s.size() && at(i) >= 0x20 && at(i) <= 0x3F) {
    if (at(i) >= '0' && at(i) <= '9' && inFirst && first < 1000)
      first = first * 10 + (at(i) - '0');
    else
      inFirst = false;
    ++i;
  }
  if (i == s.size()) return s.size() > kMaxSequence ? s.size() : 0;
  const unsigned char final = at(i);
  if (final < 0x40 || final > 0x7E) return i;  // broken off by a control byte: drop what came
  if (answer)
    ;  // device attributes, graphics settings, modes: taken silently
  else if (final == '~')
    pushScan(keys, tildeScan(first));
  else if (final == 'Z')
    pushScan(keys, kScanBackTab);  // Shift+Tab
  else
    pushScan(keys, letterScan(final));
  return i + 1;
}

// One UTF-8 character at the front of `s` (s[0] >= 0x80): the bytes it takes,
// or 0 when it is not complete yet.
std::size_t decodeUtf8(std::string_view s, std::vector<TermKey>& keys) {
  const Utf8Char u = utf8Next(s);
  if (u.bytes == 0 || u.c == kUtf8Broken) return u.bytes;
  if (const int code = keyboardCharacterCode(u.c); code >= 0x80)
    pushChar(keys, static_cast<std::uint8_t>(code));
  return u.bytes;
}

void decodeByte(unsigned char b, std::vector<TermKey>& keys) {
  switch (b) {
    case kCtrlC:  // raw mode turns off the terminal's own signal keys
      keys.push_back({TermKey::Kind::Quit, 0});
      break;
    case kDel:
      pushChar(keys, kKeyBackspace);
      break;
    case 0:
      pushScan(keys, kScanCtrlAt);
      break;
    default:  // Enter arrives as CR (13), Tab as 9, Ctrl+letter as 1..26: DOS's codes
      pushChar(keys, b);
  }
}

}  // namespace

std::size_t termDecodeKeys(std::string_view input, bool timedOut, std::vector<TermKey>& keys) {
  std::size_t i = 0;
  while (i < input.size()) {
    const auto b = static_cast<unsigned char>(input[i]);
    std::size_t used = 1;
    if (b == kEsc || b >= 0x80) {
      const std::string_view rest = input.substr(i);
      used = b == kEsc ? decodeEscape(rest, keys) : decodeUtf8(rest, keys);
      if (used == 0) {
        if (!timedOut) break;
        // Nothing more is coming: a lone Escape is the key; a cut character is dropped.
        if (b == kEsc) pushChar(keys, kKeyEscape);
        used = 1;
      }
    } else {
      decodeByte(b, keys);
    }
    i += used;
  }
  return i;
}
