// The adapter model as a program reaches it through platform/pc.h: mode
// sets, the Miscellaneous Output register, the DAC ports, video memory and
// the snapshot hosts compare with. (The routine set's mode routines on top
// of these: test_video.cpp.)
#include <gtest/gtest.h>

#include <cstring>

#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/pc.h"

namespace {

class Adapter : public ::testing::Test {
 protected:
  void SetUp() override { vgaReset(); }
  static const VgaAdapter& vga() { return vgaState(); }
  static void dacWrite(std::uint8_t index, std::initializer_list<std::uint8_t> bytes) {
    outportb(0x3C8, index);
    for (auto b : bytes) outportb(0x3C9, b);
  }
};

TEST_F(Adapter, PowersOnInTextMode) {
  EXPECT_EQ(vga().mode, 3);
  EXPECT_EQ(vga().miscOutput, 0x67);
  EXPECT_EQ(vga().memory, pcVideoMemory);
}

TEST_F(Adapter, ModeSetReloadsTheMiscOutputRegister) {
  int10h(0x13);
  EXPECT_EQ(vga().mode, 0x13);
  EXPECT_EQ(vga().miscOutput, 0x63);
  EXPECT_EQ(vgaMonitorLines(vga().miscOutput), 400);

  outportb(0x3C2, 0xE3);
  EXPECT_EQ(vga().miscOutput, 0xE3);
  EXPECT_EQ(vgaMonitorLines(vga().miscOutput), 480);
  const VgaAdapter once = vga();
  outportb(0x3C2, 0xE3);  // a second write leaves the same register state
  EXPECT_EQ(vga().miscOutput, once.miscOutput);
  EXPECT_EQ(vga().mode, once.mode);

  int10h(3);  // the mode set undoes the 480-line code
  EXPECT_EQ(vga().mode, 3);
  EXPECT_EQ(vga().miscOutput, 0x67);
}

TEST_F(Adapter, ModeSetPassesTheWholeFunctionWord) {
  int10h(0x0113);  // function 1 (cursor shape): not a mode set
  EXPECT_EQ(vga().mode, 3);
  EXPECT_EQ(vga().modeSets, 0u);
  int10h(0x12);  // a mode this adapter lacks
  EXPECT_EQ(vga().mode, 3);
}

TEST_F(Adapter, GraphicsModeClearsThePictureAndLoadsTheDefaultPalette) {
  std::memset(pcVideoMemory, 0x77, 65536);
  dacWrite(1, {5, 6, 7});
  int10h(0x13);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(pcVideoMemory[i], 0) << i;
  EXPECT_EQ(pcVideoMemory[64000], 0x77);  // only the visible picture is cleared

  struct Pin {
    int entry;
    std::uint8_t r, g, b;
  };
  constexpr Pin kPins[] = {
      {0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},    {7, 42, 42, 42},   {15, 63, 63, 63},
      {16, 0, 0, 0},    {23, 24, 24, 24}, {31, 63, 63, 63},  {32, 0, 0, 63},    {36, 63, 0, 63},
      {40, 63, 0, 0},   {44, 63, 63, 0},  {48, 0, 63, 0},    {52, 0, 63, 63},   {55, 0, 16, 63},
      {56, 31, 31, 63}, {80, 45, 45, 63}, {104, 0, 0, 28},   {128, 14, 14, 28}, {152, 20, 20, 28},
      {176, 0, 0, 16},  {200, 8, 8, 16},  {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},
      {255, 0, 0, 0},
  };
  for (const Pin& p : kPins) {
    const VgaDacEntry& e = vga().dac[p.entry];
    EXPECT_EQ(e.red, p.r) << "entry " << p.entry;
    EXPECT_EQ(e.green, p.g) << "entry " << p.entry;
    EXPECT_EQ(e.blue, p.b) << "entry " << p.entry;
  }
}

TEST_F(Adapter, DacKeepsTheLowSixBitsAndWrapsItsIndex) {
  dacWrite(255, {64, 0xFF, 0x3F, 1, 2, 3});
  EXPECT_EQ(vga().dac[255].red, 0);  // 64 has only bit 6 set
  EXPECT_EQ(vga().dac[255].green, 63);
  EXPECT_EQ(vga().dac[255].blue, 63);
  EXPECT_EQ(vga().dac[0].red, 1);  // the index ran on from 255 to 0
  EXPECT_EQ(vga().dac[0].green, 2);
  EXPECT_EQ(vga().dac[0].blue, 3);
  EXPECT_EQ(vga().dacWriteIndex, 1);
  EXPECT_EQ(vga().portWrites, 7u);
}

TEST_F(Adapter, EntryChangesOnlyWhenItsThirdByteArrives) {
  const VgaDacEntry before = vga().dac[9];
  dacWrite(9, {10, 20});
  EXPECT_EQ(vga().dac[9].red, before.red);
  outportb(0x3C9, 30);
  EXPECT_EQ(vga().dac[9].red, 10);
  EXPECT_EQ(vga().dac[9].blue, 30);
}

TEST_F(Adapter, OtherPortsAreIgnoredButCounted) {
  const VgaAdapter before = vga();
  outportb(0x3C7, 1);
  outportb(0x3D4, 2);
  outportb(0x60, 3);
  EXPECT_EQ(vga().portWrites, before.portWrites + 3);
  EXPECT_EQ(std::memcmp(vga().dac, before.dac, sizeof before.dac), 0);
  EXPECT_EQ(vga().miscOutput, before.miscOutput);
}

TEST_F(Adapter, FramebufferRowsEndWhereTheyShould) {
  int10h(0x13);
  std::memset(pcVideoMemory + 64000, 0x11, 65536 - 64000);
  for (int i = 0; i < 64000; ++i) pcVideoMemory[i] = static_cast<std::uint8_t>(i / 320);
  EXPECT_EQ(vga().memory[199 * 320 + 319], 199);  // the last byte ends row 199
  EXPECT_EQ(vga().memory[64000], 0x11);           // nothing beyond is touched
}

TEST_F(Adapter, TextModeSetLoadsTheTextPalette) {
  int10h(0x13);
  dacWrite(0, {1, 2, 3});
  dacWrite(200, {4, 5, 6});
  int10h(3);
  struct Pin {
    int entry;
    std::uint8_t r, g, b;
  };
  // Two thirds from bits 2, 1, 0, one third from bits 5, 4, 3.
  constexpr Pin kPins[] = {{0, 0, 0, 0},     {1, 0, 0, 42},   {7, 42, 42, 42},
                           {8, 0, 0, 21},    {20, 42, 21, 0}, {56, 21, 21, 21},
                           {63, 63, 63, 63}, {64, 0, 0, 0},   {200, 0, 0, 0}};
  for (const Pin& p : kPins) {
    const VgaDacEntry& e = vga().dac[p.entry];
    EXPECT_EQ(e.red, p.r) << "entry " << p.entry;
    EXPECT_EQ(e.green, p.g) << "entry " << p.entry;
    EXPECT_EQ(e.blue, p.b) << "entry " << p.entry;
  }
  VgaDacEntry atPowerOn[256];
  vgaTextPalette(atPowerOn);
  vgaReset();
  EXPECT_EQ(std::memcmp(vga().dac, atPowerOn, sizeof atPowerOn), 0);
}

TEST_F(Adapter, DacReadsBackThroughItsReadPorts) {
  dacWrite(254, {10, 20, 30, 40, 50, 60});
  EXPECT_EQ(inportb(0x3C8), 0);  // the write index ran on past 255
  EXPECT_EQ(inportb(0x3C7), 0);  // write mode
  outportb(0x3C7, 254);
  EXPECT_EQ(inportb(0x3C7), 3);  // read mode
  const int expected[] = {10, 20, 30, 40, 50, 60};
  for (int want : expected) EXPECT_EQ(inportb(0x3C9), want);
  EXPECT_EQ(inportb(0x3C9), vga().dac[0].red);  // the read index wrapped too
  EXPECT_EQ(inportb(0x3CC), vga().miscOutput);
}

TEST_F(Adapter, PortsTheModelLacksReadAsAnEmptyBus) {
  for (std::uint16_t port : {0x3C0, 0x3C4, 0x3D4, 0x3D5, 0x60, 0x61, 0x201})
    EXPECT_EQ(inportb(port), 0xFF) << std::hex << port;
}

TEST(AdapterInstance, TwoAdaptersKeepTheirOwnState) {
  static std::uint8_t memoryA[kVgaMemoryBytes], memoryB[kVgaMemoryBytes];
  VgaAdapter a, b;
  vgaPowerOn(a, memoryA);
  vgaPowerOn(b, memoryB);
  vgaBiosVideo(a, 0x0013);
  vgaWritePort(a, 0x3C8, 5);
  for (std::uint8_t v : {1, 2, 3}) vgaWritePort(a, 0x3C9, v);
  memoryA[0] = 9;
  EXPECT_EQ(a.mode, 0x13);
  EXPECT_EQ(b.mode, 3);
  EXPECT_EQ(a.dac[5].blue, 3);
  EXPECT_NE(b.dac[5].blue, 3);
  EXPECT_EQ(memoryB[0], 0);
  EXPECT_EQ(b.portWrites, 0u);
}

// What the machine uses to tell a new screen from the last, once a frame for
// hosts and the recorder: every shown pixel and every completed DAC entry
// counts, nothing else does.
TEST_F(Adapter, SnapshotSeesWhatTheScreenShowsAndNothingElse) {
  struct Case {
    const char* change;
    void (*apply)();
    bool pixelsOrDac, dac;  // whether each comparison sees it
  } const cases[] = {
      {"nothing", [] {}, false, false},
      {"the first pixel", [] { pcVideoMemory[0] ^= 1; }, true, false},
      {"the last pixel", [] { pcVideoMemory[kVgaScreenBytes - 1] ^= 1; }, true, false},
      {"memory past the screen", [] { pcVideoMemory[kVgaScreenBytes] ^= 1; }, false, false},
      {"entry 255 completed",
       [] {
         dacWrite(255, {1, 2, 3});
       },
       true, true},
      {"an entry half written",
       [] {
         dacWrite(7, {1, 2});
       },
       false, false},
      {"the sync code", [] { outportb(0x3C2, 0xE3); }, false, false},
  };
  int10h(0x13);
  static VgaSnapshot shot;
  shot.taken = false;
  EXPECT_FALSE(vgaSnapshotMatches(shot, vga()));  // nothing held yet
  EXPECT_FALSE(vgaSnapshotDacMatches(shot, vga()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    vgaTakeSnapshot(shot, vga());
    ASSERT_TRUE(vgaSnapshotMatches(shot, vga()));
    machineNoteScreen();
    const std::uint64_t screenChanges = vga().screenChanges, dacChanges = vga().dacChanges;
    c.apply();
    EXPECT_EQ(vgaSnapshotMatches(shot, vga()), !c.pixelsOrDac);
    EXPECT_EQ(vgaSnapshotDacMatches(shot, vga()), !c.dac);
    // The machine's one verdict a frame, which hosts and recorders go by.
    machineNoteScreen();
    EXPECT_EQ(vga().screenChanges - screenChanges, c.pixelsOrDac ? 1u : 0u);
    EXPECT_EQ(vga().dacChanges - dacChanges, c.dac ? 1u : 0u);
    machineNoteScreen();  // noted once: the same screen again is no change
    EXPECT_EQ(vga().screenChanges - screenChanges, c.pixelsOrDac ? 1u : 0u);
  }
}

}  // namespace
