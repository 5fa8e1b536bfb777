// Finds the machine's screen in a screenshot of a terminal: which of the
// recorded frames it shows, where, at the given scale, compared at the DAC's
// six bits (a terminal turns sixel's percentages into 8 bits its own way).
//
// usage: screen_match SHOT.png SCALE FRAME.png...
// Prints "FRAME X Y" for the first frame found whole, and exits 0; else the
// nearest miss among places that agree on a sample of pixels, and exits 1.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A place this near is reported as the nearest miss.
constexpr long kNear = 64;

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y, int c) const {
    return pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] >> 2;
  }
};

bool load(const char* path, Rgb& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

// How many pixels of `frame`, scaled, differ at (x0, y0) of `shot`, giving
// up past `limit`.
long differing(const Rgb& shot, const Rgb& frame, int scale, int x0, int y0, long limit) {
  long wrong = 0;
  for (int y = 0; y < frame.height * scale; ++y)
    for (int x = 0; x < frame.width * scale; ++x) {
      for (int c = 0; c < 3; ++c)
        if (shot.at(x0 + x, y0 + y, c) != frame.at(x / scale, y / scale, c)) {
          if (++wrong > limit) return wrong;
          break;
        }
    }
  return wrong;
}

// Places spread over the frame, tried before the whole: a wrong place fails
// on one of them at once, even over a frame's large areas of one colour.
struct Sample {
  int x, y;
};
std::vector<Sample> samplesFor(int width, int height) {
  std::vector<Sample> s;
  unsigned seed = 12345;
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1103515245 + 12345;
    const int x = static_cast<int>(seed >> 8) % width;
    seed = seed * 1103515245 + 12345;
    s.push_back({x, static_cast<int>(seed >> 8) % height});
  }
  return s;
}

bool samplesMatch(const Rgb& shot, const Rgb& frame, int scale, int x0, int y0,
                  const std::vector<Sample>& samples) {
  for (const Sample& p : samples)
    for (int c = 0; c < 3; ++c)
      if (shot.at(x0 + p.x, y0 + p.y, c) != frame.at(p.x / scale, p.y / scale, c)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: screen_match SHOT.png SCALE FRAME.png...\n");
    return 2;
  }
  Rgb shot;
  if (!load(argv[1], shot)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const int scale = std::atoi(argv[2]);
  long best = -1;
  std::string bestWhere;
  for (int f = 3; f < argc; ++f) {
    Rgb frame;
    if (!load(argv[f], frame)) {
      // The last of a run ended by a signal may be written only in part.
      std::fprintf(stderr, "skipped %s: cannot read it\n", argv[f]);
      continue;
    }
    const int w = frame.width * scale, h = frame.height * scale;
    const std::vector<Sample> samples = samplesFor(w, h);
    for (int y0 = 0; y0 + h <= shot.height; ++y0)
      for (int x0 = 0; x0 + w <= shot.width; ++x0) {
        if (!samplesMatch(shot, frame, scale, x0, y0, samples)) continue;
        const long wrong = differing(shot, frame, scale, x0, y0, kNear);
        if (wrong == 0) {
          std::printf("%s %d %d\n", argv[f], x0, y0);
          return 0;
        }
        if (wrong <= kNear && (best < 0 || wrong < best)) {
          best = wrong;
          bestWhere = std::string(argv[f]) + " at " + std::to_string(x0) + " " + std::to_string(y0);
        }
      }
  }
  if (best >= 0)
    std::printf("no frame found whole; nearest: %s, %ld pixels differ\n", bestWhere.c_str(), best);
  else
    std::printf("no frame found whole, none near\n");
  return 1;
}
