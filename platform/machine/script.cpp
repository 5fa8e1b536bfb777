// The scripted keyboard of runs without a person: each wait answered at once,
// a key after the frames asked for.
#include "machine/script.h"

#include "machine/keyboard.h"

namespace {

constexpr std::uint8_t kScriptedKey = ' ';

}  // namespace

void ScriptedKeyboard::frameEnded(Keyboard& keys) {
  if (ended_++ == frames_ && !keys.hasCode()) keys.push(kScriptedKey);
}

bool ScriptedKeyboard::answerWait(Keyboard& keys, double& waitSeconds) {
  keys.push(kScriptedKey);
  waitSeconds = kScriptedWaitSeconds;
  return true;
}
