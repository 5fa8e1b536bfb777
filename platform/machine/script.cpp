// The scripted keyboard of runs without a person: each wait answered at once,
// a key after the frames asked for.
#include "machine/script.h"

#include "machine/keyboard.h"

namespace {

constexpr std::uint8_t kScriptedKey = ' ';

}  // namespace

void ScriptedKeyboard::frameEnded() {
  if (ended_++ == frames_ && !keyboardHasCode()) keyboardPush(kScriptedKey);
}

bool ScriptedKeyboard::answerWait(double& waitSeconds) {
  keyboardPush(kScriptedKey);
  waitSeconds = kScriptedWaitSeconds;
  return true;
}
