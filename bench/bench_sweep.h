// What every renderer benchmark draws: the demo's own sweep over one detailed picture.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "gfx/gfx.h"
#include "oracle/reference.h"

namespace bench {

struct Frame {
  std::int16_t angle, scale;
};

// Four full swings of the angle: 2040 frames, about eight of the zoom.
inline constexpr int kSweepFrames = 2040;

// The sweep's first `frames` steps (Sweep, oracle/reference.h).
inline std::vector<Frame> demoSweep(int frames = kSweepFrames) {
  std::vector<Frame> sweep;
  for (Sweep step; static_cast<int>(sweep.size()) < frames; step.step())
    sweep.push_back({step.angle, step.scale});
  return sweep;
}

// Random pixels: no two neighbours alike, nothing for a renderer to coast on.
inline std::vector<std::uint8_t> detailedPicture() {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> img(64000);
  for (auto& p : img) p = static_cast<std::uint8_t>(rng());
  return img;
}

}  // namespace bench
