// Photo-like pictures made on the spot for the converter's tests and
// benchmark: smooth light across the frame, soft shapes with hard edges,
// and sensor-like noise, so that no colour repeats often and a quantiser
// has real work to do.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// `width` x `height` pixels of red, green, blue (3 bytes each), row after row.
inline std::vector<std::uint8_t> syntheticPhoto(int width, int height, unsigned seed = 1) {
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  struct Disc {
    float x, y, r, red, green, blue;
  };
  std::vector<Disc> discs;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int k = 0; k < 12; ++k)
    discs.push_back({unit(rng), unit(rng), 0.05f + 0.2f * unit(rng), 255 * unit(rng),
                     255 * unit(rng), 255 * unit(rng)});
  for (int y = 0; y < height; ++y) {
    const float v = static_cast<float>(y) / height;
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width;
      float c[3] = {40 + 150 * u + 30 * std::sin(7 * v), 60 + 120 * v + 25 * std::sin(5 * u + 2),
                    200 - 140 * v * u};
      for (const Disc& d : discs) {
        const float dx = u - d.x, dy = (v - d.y) * height / width;
        if (dx * dx + dy * dy < d.r * d.r) {
          const float shade = 0.6f + 0.4f * (1 - std::sqrt(dx * dx + dy * dy) / d.r);
          c[0] = d.red * shade;
          c[1] = d.green * shade;
          c[2] = d.blue * shade;
        }
      }
      std::uint8_t* px = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
      for (int i = 0; i < 3; ++i)
        px[i] = static_cast<std::uint8_t>(std::clamp(c[i] + noise(rng), 0.0f, 255.0f));
    }
  }
  return rgb;
}
