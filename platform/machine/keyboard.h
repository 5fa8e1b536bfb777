// The console keyboard as a DOS program sees it: a queue of character codes.
//
// Printable keys give their character; keys without one (arrows, function
// keys, Home, End, ...) give two codes, 0 and then the key's scan code, so a
// blocking wait that takes the first leaves the second waiting. Hosts put
// codes in; the program takes them out through getch() and kbhit().
#pragma once

#include <cstdint>
#include <deque>

// Scan codes of the keys that have no character.
enum DosScan : std::uint8_t {
  kScanF1 = 0x3B,  // F1..F10 are 0x3B..0x44
  kScanF10 = 0x44,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPageUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPageDown = 0x51,
  kScanInsert = 0x52,
  kScanDelete = 0x53,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
};

inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;

// The keyboard's state: the queue of codes and the quit request. The machine
// owns the one keyboard (machine/system.h); the functions below act on it.
class Keyboard {
 public:
  void push(std::uint8_t code) { codes_.push_back(code); }
  void pushScan(std::uint8_t scan) {
    codes_.push_back(0);
    codes_.push_back(scan);
  }
  void requestQuit() { quit_ = true; }
  void requestInterrupt() { quit_ = interrupted_ = true; }
  bool interruptRequested() const { return interrupted_; }
  bool quitRequested();  // picks up a request from a signal handler
  bool hasCode() { return !codes_.empty() || quitRequested(); }
  int takeCode();

 private:
  std::deque<std::uint8_t> codes_;
  bool quit_ = false;
  bool interrupted_ = false;
};

// Host side.
// The DOS code of a typed character: printable ASCII as it is, the upper half
// of code page 437 where it has the character, -1 where it has none.
int keyboardCharacterCode(char32_t c);
void keyboardPush(std::uint8_t code);      // a key with a character
void keyboardPushScan(std::uint8_t scan);  // a key without one: 0, then its scan code
// Closing the window, SIGINT, SIGTERM, SIGHUP: from now on both the wait and
// the test answer at once, so the program leaves by its own way out.
void keyboardRequestQuit();
bool keyboardQuitRequested();
// Ctrl-C at the keyboard of a window or a terminal: the quit request, and
// the run, once the program has left, ends as SIGINT ends it (power-off
// asks), so that a shell loop around it stops as it would for any program.
void keyboardRequestInterrupt();
bool keyboardInterruptRequested();
// Safe to call from a signal handler: the request is picked up on the next
// wait or test.
void keyboardRequestQuitFromSignal();

// Program side, without the host: whether a code is queued, and taking one.
bool keyboardHasCode();
int keyboardTakeCode();  // the next code; when quitting and the queue is empty, Escape

// Back to an empty queue and no quit request (for tests).
void keyboardReset();
