// A keyboard for runs without a person (--frames N): an input source of the
// machine's beside the host. Its first wait is answered at once, the key test
// answers "no" for N frames and then "yes", and the final wait is answered at
// once.
#pragma once

#include "machine/machine.h"

class ScriptedKeyboard : public KeySource {
 public:
  explicit ScriptedKeyboard(long frames) : frames_(frames) {}
  void frameEnded(Keyboard& keys) override;
  bool answerWait(Keyboard& keys, double& waitSeconds) override;

 private:
  long frames_;
  long ended_ = 0;
};

// How long a wait the script answers lasts on the machine's clock, so that a
// recording holds the picture phase that long.
inline constexpr double kScriptedWaitSeconds = 2.0;
