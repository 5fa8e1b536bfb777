/*
 * Queues key codes first in, first out, beside a quit request that makes every test succeed and,
 * once the queue is empty, every take give Escape.
 */
#include "platform/keyboard.h"

#include <csignal>
#include <deque>

namespace {

std::deque<std::uint8_t> codes;
bool quit = false;
volatile std::sig_atomic_t quitSignalled = 0;

bool quitting() {
  if (quitSignalled) quit = true;
  return quit;
}

}  // namespace

void keyboardPush(std::uint8_t code) {
  codes.push_back(code);
}

void keyboardPushScan(std::uint8_t scan) {
  codes.push_back(0);
  codes.push_back(scan);
}

void keyboardRequestQuit() {
  quit = true;
}

// Sets only a sig_atomic_t, since a handler may interrupt the deque mid-change; quitting() folds
// it in later.
void keyboardRequestQuitFromSignal() {
  quitSignalled = 1;
}

bool keyboardQuitRequested() {
  return quitting();
}

bool keyboardHasCode() {
  return !codes.empty() || quitting();
}

int keyboardTakeCode() {
  if (codes.empty()) return kKeyEscape;
  const std::uint8_t code = codes.front();
  codes.pop_front();
  return code;
}

void keyboardReset() {
  codes.clear();
  quit = false;
  quitSignalled = 0;
}
