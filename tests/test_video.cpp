// The routine set's mode routines: what reaches the adapter through them.
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/pc.h"

namespace {

class Video : public ::testing::Test {
 protected:
  void SetUp() override { vgaReset(); }
  void TearDown() override { vgaReset(); }
};

TEST_F(Video, TheFramebufferIsVideoMemoryAtSegmentA000) {
  EXPECT_EQ(vgaScreen, pcVideoMemory);
  EXPECT_EQ(vgaState().memory, vgaScreen);
}

// gfxSetMode hands the whole word to the BIOS as AX: only function 0 sets a mode.
TEST_F(Video, SetModePassesTheWholeFunctionWord) {
  gfxSetMode(0x0113);  // function 1 (cursor shape): not a mode set
  EXPECT_EQ(vgaState().mode, 3);
  EXPECT_EQ(vgaState().modeSets, 0u);
  gfxSetMode(0x13);
  EXPECT_EQ(vgaState().mode, 0x13);
  EXPECT_EQ(vgaState().modeSets, 1u);
}

TEST_F(Video, ExtendModeSetsThe480LineCodeAndNothingElse) {
  gfxSetMode(0x13);
  const VgaAdapter before = vgaState();
  gfxExtendMode();
  EXPECT_EQ(vgaState().miscOutput, 0xE3);
  EXPECT_EQ(vgaMonitorLines(vgaState().miscOutput), 480);
  EXPECT_EQ(vgaState().mode, before.mode);
  EXPECT_EQ(vgaState().portWrites, before.portWrites + 1);
  gfxExtendMode();  // a second call leaves the same register state
  EXPECT_EQ(vgaState().miscOutput, 0xE3);
}

}  // namespace
