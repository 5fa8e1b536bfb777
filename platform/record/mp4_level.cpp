// The H.264 level of a recording, in any build (tested where FFmpeg is missing too).
#include "record/mp4.h"

int mp4Level(int width, int height, int fps) {
  // Each level's largest frame and macroblock rate (16 x 16 pixels a block).
  struct Limits {
    int level;
    long maxFrameBlocks, maxBlocksPerSecond;
  };
  static constexpr Limits kLevels[] = {
      {30, 1620, 40500},  {31, 3600, 108000},  {32, 5120, 216000},  {40, 8192, 245760},
      {42, 8704, 522240}, {50, 22080, 589824}, {51, 36864, 983040}, {52, 36864, 2073600},
  };
  const long blocks = static_cast<long>((width + 15) / 16) * ((height + 15) / 16);
  for (const Limits& l : kLevels)
    if (blocks <= l.maxFrameBlocks && blocks * fps <= l.maxBlocksPerSecond) return l.level;
  return 0;
}
