// The gallery's effects written the plain way, each from its description and
// not from its program: every pixel computed on its own, with no table made
// ahead, no pointer walk and no drawing over last frame's screen. Step one
// frame, then draw it; the programs' recorded frames must match.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace gallery {

// A frame as shown: the pixels and the 256 DAC entries (six-bit red, green, blue).
struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
  std::uint8_t dac[768] = {};
};

class Effect {
 public:
  virtual ~Effect() = default;
  virtual void step() = 0;  // on to the next frame (the first call: frame 0)
  virtual void draw(Screen& s) const = 0;
};

// xorshift32 from the programs' fixed seed, with its 16-bit scaling.
struct Xorshift {
  std::uint32_t s = 2463534242u;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return static_cast<int>((std::uint64_t{next() >> 16} * n) >> 16); }
};

inline int wave(int i) {
  return (sinTab[i & 255] + 1024) / 8;
}

class Plasma : public Effect {
 public:
  void step() override { ++t_; }
  void draw(Screen& s) const override {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int dx = x - 160, dy = y - 100;
        const int ring = static_cast<int>(std::sqrt(double(dx * dx + dy * dy)) * 2) % 256;
        const int sum =
            wave(2 * x + 3 * t_) + wave(3 * y - 2 * t_) + wave(x + y + t_) + wave(ring - 4 * t_);
        s.pixels[y * 320 + x] = static_cast<std::uint8_t>(sum / 4);
      }
    // The rainbow, turned one entry a frame from the first frame on.
    for (int k = 0; k < 256; ++k) {
      const int i = k + t_ + 1;
      s.dac[3 * k] = static_cast<std::uint8_t>(wave(i) / 4);
      s.dac[3 * k + 1] = static_cast<std::uint8_t>(wave(i + 85) / 4);
      s.dac[3 * k + 2] = static_cast<std::uint8_t>(wave(i + 170) / 4);
    }
  }

 private:
  int t_ = -1;
};

class Fire : public Effect {
 public:
  void step() override {
    for (int x = 0; x < 2 * 320; ++x)
      heat_[200 * 320 + x] = (random_.next() & 0x80000000u) ? 255 : 0;
    std::vector<std::uint8_t> before = heat_;
    auto at = [&](int x, int y) { return int{before[y * 320 + (x + 320) % 320]}; };
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int v = (at(x - 1, y + 1) + at(x, y + 1) + at(x + 1, y + 1) + at(x, y + 2)) / 4;
        heat_[y * 320 + x] = static_cast<std::uint8_t>(v > 0 ? v - 1 : 0);
      }
  }
  void draw(Screen& s) const override {
    std::memcpy(s.pixels.data(), heat_.data(), 64000);
    for (int k = 0; k < 256; ++k) {
      const int red = k < 64 ? k : 63;
      const int green = k < 64 ? 0 : k < 128 ? k - 64 : 63;
      const int blue = k < 128 ? 0 : k < 192 ? k - 128 : 63;
      s.dac[3 * k] = static_cast<std::uint8_t>(red);
      s.dac[3 * k + 1] = static_cast<std::uint8_t>(green);
      s.dac[3 * k + 2] = static_cast<std::uint8_t>(blue);
    }
  }

 private:
  std::vector<std::uint8_t> heat_ = std::vector<std::uint8_t>(202 * 320);
  Xorshift random_;
};

// The effects that show the shipped picture, in its own palette.
class OnPicture : public Effect {
 public:
  OnPicture(const std::uint8_t* picture, const std::uint8_t* pal)
      : picture_(picture, picture + 64000), palette_(pal, pal + 768) {}
  void step() override { ++t_; }

 protected:
  std::vector<std::uint8_t> picture_, palette_;
  int t_ = -1;
};

class Tunnel : public OnPicture {
 public:
  using OnPicture::OnPicture;
  void draw(Screen& s) const override {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int dx = x - 160, dy = y - 100;
        const double r = std::sqrt(double(dx * dx + dy * dy));
        std::uint8_t c = 0;
        if (r >= 4096.0 / 320) {
          int direction = 0;  // the table step nearest the pixel's direction
          for (int a = 1; a < 256; ++a)
            if (dx * cosTab[a] + dy * sinTab[a] > dx * cosTab[direction] + dy * sinTab[direction])
              direction = a;
          const int depth = static_cast<int>(4096.0 / r);
          const int row = (depth + 3 * t_) % 256 * 200 / 256,
                    column = (direction + t_) % 256 * 320 / 256;
          c = picture_[row * 320 + column];
        }
        s.pixels[y * 320 + x] = c;
      }
    std::memcpy(s.dac, palette_.data(), 768);
  }
};

class Stars : public Effect {
 public:
  Stars() {
    for (Star& s : stars_) {
      s.x = random_.below(2048) - 1024;
      s.y = random_.below(2048) - 1024;
      s.z = 16 + random_.below(1024 - 16);
    }
  }
  void step() override {
    for (Star& s : stars_) {
      s.z -= 6;
      if (s.z < 16) {
        s.x = random_.below(2048) - 1024;
        s.y = random_.below(2048) - 1024;
        s.z = 1024;
      }
    }
  }
  void draw(Screen& s) const override {
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    for (const Star& star : stars_) {
      const std::int64_t perDepth = (128 << 16) / star.z;
      const int sx = 160 + static_cast<int>((star.x * perDepth) >> 16);
      const int sy = 100 + static_cast<int>((star.y * perDepth) >> 16);
      if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200)
        s.pixels[sy * 320 + sx] = static_cast<std::uint8_t>(255 - (star.z - 1) * 224 / 1024);
    }
    for (int k = 0; k < 256; ++k) {
      s.dac[3 * k] = s.dac[3 * k + 1] = static_cast<std::uint8_t>(k / 4);
      s.dac[3 * k + 2] = static_cast<std::uint8_t>(std::min(63, k / 4 + k / 16));
    }
  }

 private:
  struct Star {
    std::int64_t x, y, z;
  };
  Star stars_[600];
  Xorshift random_;
};

class Twister : public OnPicture {
 public:
  using OnPicture::OnPicture;
  void draw(Screen& s) const override {
    const int sway = sinTab[(2 * t_) % 256];
    for (int y = 0; y < 200; ++y) {
      const int angle = 3 * t_ + (((y - 100) * sway) >> 10);
      auto corner = [&](int k) { return 160 + ((110 * sinTab[(angle + 64 * k) & 255]) >> 10); };
      for (int x = 0; x < 320; ++x) {
        std::uint8_t c = 0;
        for (int face = 0; face < 4; ++face) {
          const int left = corner(face), width = corner(face + 1) - left;
          if (width <= 0 || x < left || x >= left + width) continue;
          const std::int64_t step = (80 << 16) / width;
          const int u =
              static_cast<int>(((std::int64_t{face * 80} << 16) + (x - left) * step) >> 16);
          const int level = std::min(7, width * 16 / 330);
          c = nearestDarkened(picture_[y * 320 + u], level);
        }
        s.pixels[y * 320 + x] = c;
      }
    }
    std::memcpy(s.dac, palette_.data(), 768);
  }

 private:
  // The first palette entry nearest entry k at (level + 1) / 8 of its light.
  std::uint8_t nearestDarkened(int k, int level) const {
    int best = 0, bestDistance = 1 << 30;
    for (int e = 0; e < 256; ++e) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = palette_[3 * e + c] - palette_[3 * k + c] * (level + 1) / 8;
        distance += d * d;
      }
      if (distance < bestDistance) bestDistance = distance, best = e;
    }
    return static_cast<std::uint8_t>(best);
  }
};

// The effect of that name, or null; the picture and palette for those that show it.
inline std::unique_ptr<Effect> effectNamed(const std::string& name, const std::uint8_t* picture,
                                           const std::uint8_t* pal) {
  if (name == "plasma") return std::make_unique<Plasma>();
  if (name == "fire") return std::make_unique<Fire>();
  if (name == "tunnel") return std::make_unique<Tunnel>(picture, pal);
  if (name == "stars") return std::make_unique<Stars>();
  if (name == "twister") return std::make_unique<Twister>(picture, pal);
  return nullptr;
}

// FNV-1a over the pixels, then the DAC: a frame's golden value.
inline std::uint64_t hashOf(const Screen& s) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (std::uint8_t p : s.pixels) add(p);
  for (std::uint8_t d : s.dac) add(d);
  return h;
}

}  // namespace gallery
