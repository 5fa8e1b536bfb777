// Renders the first frames of the demo's sweep with one renderer path and
// prints a checksum of the last frame: a fixed amount of work for instruction
// counters such as callgrind (tools/count-instructions.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_sweep.h"
#include "gfx/gfx.h"
#include "gfx/rotate_paths.h"

namespace {

using RotatePath = void (*)(const std::uint8_t*, std::uint8_t*, std::int16_t, std::int16_t);

RotatePath pathNamed(const char* name) {
  if (std::strcmp(name, "plain") == 0) return rotatePlain;
  if (std::strcmp(name, "portable") == 0) return rotatePortable;
  if (std::strcmp(name, "chosen") == 0) return gfxRotateFullScreenImage;
#ifdef ROTATE_HAS_AVX2_PATH
  if (std::strcmp(name, "avx2") == 0) return rotateAvx2Supported() ? rotateAvx2 : nullptr;
#endif
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc >= 3 ? std::atoi(argv[2]) : bench::kSweepFrames;
  if (argc < 2 || argc > 3 || frames <= 0) {
    std::fprintf(stderr, "usage: render_frames plain|portable|avx2|chosen [frames]\n");
    return 2;
  }
  const RotatePath render = pathNamed(argv[1]);
  if (!render) {
    std::fprintf(stderr, "render_frames: no path %s on this CPU\n", argv[1]);
    return 1;
  }
  gfxInitTables();
  const auto sweep = bench::demoSweep(frames);
  const auto picture = bench::detailedPicture();
  std::vector<std::uint8_t> screen(64000, 0);
  for (const bench::Frame f : sweep) render(picture.data(), screen.data(), f.angle, f.scale);

  std::uint32_t sum = 0;
  for (std::uint8_t p : screen) sum = sum * 31 + p;
  std::printf("%s %d frames, last frame checksum %08x\n", argv[1], frames, sum);
  return 0;
}
