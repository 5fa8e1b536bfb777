// The machine's keyboard through the program's calls: two-code keys, waits
// the host serves, quit requests, the scripted keyboard, the code page.
#include <gtest/gtest.h>

#include <vector>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/script.h"
#include "platform/pc.h"

namespace {

// A host that types a given sequence of codes, one per service call.
class TypingHost : public Host {
 public:
  std::vector<int> script;  // -1: a scan-coded key (0, then the scan), -2: quit, -3: idle
  int services = 0, modeSets = 0;
  std::uint8_t syncSeen = 0;  // the sync code the last service found
  void modeSet(const VgaAdapter&) override { ++modeSets; }
  void frameEnded(const VgaAdapter& vga) override { serve(vga); }
  void waitForKey(const VgaAdapter& vga, int) override { serve(vga); }
  void serve(const VgaAdapter& vga) {
    syncSeen = vga.miscOutput;
    if (services < static_cast<int>(script.size())) {
      const int code = script[services];
      if (code == -1)
        keyboardPushScan(kScanUp);
      else if (code == -2)
        keyboardRequestQuit();
      else if (code >= 0)
        keyboardPush(static_cast<std::uint8_t>(code));
    }
    ++services;
  }
};

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { machineReset(); }
  void TearDown() override { machineReset(); }
};

TEST_F(Keyboard, TwoCodeKeyLeavesItsScanCodeWaiting) {
  keyboardPushScan(kScanLeft);
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0);
  EXPECT_TRUE(kbhit());  // the test takes nothing: the scan code still waits
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), kScanLeft);
  EXPECT_FALSE(kbhit());
}

TEST_F(Keyboard, BlockingWaitServesTheHostUntilAKeyComes) {
  TypingHost host;
  host.script = {-3, -3, 'a'};  // two idle rounds, then a key
  machineAttach(&host);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(host.services, 3);
  EXPECT_FALSE(kbhit());
}

TEST_F(Keyboard, QuitRequestAnswersEveryWaitAndTestAtOnce) {
  TypingHost host;
  host.script = {-2};
  machineAttach(&host);
  EXPECT_EQ(getch(), kKeyEscape);
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), kKeyEscape);
  EXPECT_TRUE(kbhit());
}

TEST_F(Keyboard, SignalQuitIsSeenOnTheNextTest) {
  EXPECT_FALSE(kbhit());
  keyboardRequestQuitFromSignal();
  EXPECT_TRUE(kbhit());
}

TEST_F(Keyboard, ScriptedRunAnswersTheWaitsAndEndsAfterNFrames) {
  machineSetScript(3);
  getch();  // the picture: answered at once
  int frames = 0;
  while (!kbhit()) ++frames;
  EXPECT_EQ(frames, 3);
  getch();  // consumes the key that ended the loop
  EXPECT_FALSE(keyboardHasCode());
}

// The script types on the keyboard it is handed, so two machines' scripts
// cannot cross.
TEST_F(Keyboard, ScriptTypesOnlyOnTheKeyboardItIsHanded) {
  ::Keyboard keys;
  ScriptedKeyboard script(1);
  double waitSeconds = 0;
  EXPECT_TRUE(script.answerWait(keys, waitSeconds));
  EXPECT_EQ(waitSeconds, kScriptedWaitSeconds);
  EXPECT_EQ(keys.takeCode(), ' ');
  script.frameEnded(keys);
  EXPECT_FALSE(keys.hasCode());
  script.frameEnded(keys);  // the frame asked for
  EXPECT_TRUE(keys.hasCode());
  EXPECT_FALSE(keyboardHasCode());
}

// Mode sets reach the host at once (the terminal must be back before the
// program prints); everything else it reads from the adapter when it presents.
TEST_F(Keyboard, HostHearsOfModeSetsAndReadsTheSyncWhenItPresents) {
  TypingHost host;
  machineAttach(&host);
  int10h(0x0013);
  EXPECT_EQ(host.modeSets, 1);
  outportb(0x3C2, 0xE3);
  outportb(0x3C8, 0);  // not the sync
  int10h(0x0100);      // not a mode set
  EXPECT_EQ(host.services, 0);
  kbhit();
  EXPECT_EQ(host.syncSeen, 0xE3);
  int10h(0x0003);
  EXPECT_EQ(host.modeSets, 2);
}

TEST(CodePage, TypedCharactersGiveTheirDosCodes) {
  struct Case {
    char32_t typed;
    int code;
  } const cases[] = {
      {U'a', 'a'},       {U'~', '~'},       {U'\u00E9', 0x82}, {U'\u00C7', 0x80}, {U'\u00DF', 0xE1},
      {U'\u2500', 0xC4}, {U'\u00A0', 0xFF}, {U'\u20AC', -1},   {U'\u001B', -1},   {U'\u007F', -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyboardCharacterCode(c.typed), c.code) << std::hex << static_cast<int>(c.typed);
}

// Counts the frames the recorder is handed.
class CountingSink : public FrameSink {
 public:
  int frames = 0;
  bool capture(const VgaAdapter&, double, bool) override {
    ++frames;
    return true;
  }
};

void waitForRetrace() {
  while (inportb(0x3DA) & 8) {
  }
  while (!(inportb(0x3DA) & 8)) {
  }
}

TEST_F(Keyboard, RetraceBitRisesOncePerFrame) {
  CountingSink sink;
  machineSetRecorder(&sink);
  EXPECT_EQ(inportb(0x3DA) & 8, 0);  // the machine powers on in a retrace, over by the first read
  EXPECT_EQ(sink.frames, 0);
  EXPECT_EQ(inportb(0x3DA) & 8, 8);  // the beam was drawing: a frame ends, the retrace begins
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(inportb(0x3DA) & 8, 0);  // and is over by the next read
  EXPECT_EQ(inportb(0x3DA) & 8, 8);
  EXPECT_EQ(sink.frames, 2);
}

TEST_F(Keyboard, ProgramPacedByTheRetraceIsShownAndRecordedOncePerFrame) {
  TypingHost host;
  CountingSink sink;
  machineAttach(&host);
  machineSetRecorder(&sink);
  const int framesBefore = sink.frames, servicesBefore = host.services;
  for (int i = 0; i < 10; ++i) {
    waitForRetrace();
    EXPECT_FALSE(kbhit());  // a key test after the wait ends no second frame
  }
  EXPECT_EQ(sink.frames - framesBefore, 10);
  EXPECT_EQ(host.services - servicesBefore, 10);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(kbhit());  // without the retrace, each test is a frame
  EXPECT_EQ(sink.frames - framesBefore, 15);
}

}  // namespace
