// The picture converter: a 4000 x 3000 JPEG photograph to the shown picture,
// decoding included, and its parts (decoding alone, beside SDL2_image's
// decoding of the same file where it is installed; scaling and colour
// reduction alone). The JPEG is made at set-up in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if ROTOZOOM_BENCH_SDL_IMAGE
#include <SDL.h>
#include <SDL_image.h>
#endif

#include "platform/picture/picture.h"
#include "platform/picture/picture_file.h"
#include "tests/picture_writers.h"
#include "tests/synthetic_picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

struct PhotoFile {
  fs::path folder, file;
  std::vector<std::uint8_t> rgb = syntheticPhoto(kPhotoWidth, kPhotoHeight);
  PhotoFile() {
    std::string pattern = (fs::temp_directory_path() / "rz-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    file = folder / "photo.jpg";
    if (!writeJpegRgb(file.string(), rgb, kPhotoWidth, kPhotoHeight, 90)) std::abort();
  }
  ~PhotoFile() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const PhotoFile& photo() {
  static const PhotoFile p;
  return p;
}

void BM_PictureFromJpeg4000x3000(benchmark::State& state) {
  const std::string path = photo().file.string();
  ScreenPicture picture;
  std::string error;
  if (!pictureFromFile(path, {}, picture, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    pictureFromFile(path, {}, picture, error);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}
BENCHMARK(BM_PictureFromJpeg4000x3000)->Unit(benchmark::kMillisecond);

// The file read, its markers walked, libjpeg's decoding with every warning
// counted, into red, green, blue and alpha.
void BM_PictureDecodeJpeg4000x3000(benchmark::State& state) {
  const std::string path = photo().file.string();
  DecodedPicture decoded;
  std::string error;
  if (!decodePictureFile(path, decoded, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    decodePictureFile(path, decoded, error);
    benchmark::DoNotOptimize(decoded.rgba.data());
  }
}
BENCHMARK(BM_PictureDecodeJpeg4000x3000)->Unit(benchmark::kMillisecond);

#if ROTOZOOM_BENCH_SDL_IMAGE
// The peer: SDL2_image's loading of the same file, into its own surface.
void BM_PictureDecodeJpeg4000x3000SdlImage(benchmark::State& state) {
  const std::string path = photo().file.string();
  for (auto _ : state) {
    SDL_Surface* s = IMG_Load(path.c_str());
    benchmark::DoNotOptimize(s);
    SDL_FreeSurface(s);
  }
}
BENCHMARK(BM_PictureDecodeJpeg4000x3000SdlImage)->Unit(benchmark::kMillisecond);
#endif

void BM_PictureFromRgba4000x3000(benchmark::State& state) {
  const auto& rgb = photo().rgb;
  std::vector<std::uint8_t> rgba(4 * rgb.size() / 3);
  for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    rgba[j] = rgb[i];
    rgba[j + 1] = rgb[i + 1];
    rgba[j + 2] = rgb[i + 2];
    rgba[j + 3] = 255;
  }
  ScreenPicture picture;
  for (auto _ : state) {
    pictureFromRgba(rgba.data(), kPhotoWidth, kPhotoHeight, {}, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}
BENCHMARK(BM_PictureFromRgba4000x3000)->Unit(benchmark::kMillisecond);

// The screen-sized step alone: a 320 x 200 photograph, scaled 1:1 and reduced to 256 colours.
void BM_PictureReduce320x200(benchmark::State& state) {
  const auto rgb = syntheticPhoto(320, 200);
  std::vector<std::uint8_t> rgba(4 * 320 * 200, 255);
  for (int i = 0; i < 320 * 200; ++i)
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
  ScreenPicture picture;
  for (auto _ : state) {
    pictureFromRgba(rgba.data(), 320, 200, {}, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}
BENCHMARK(BM_PictureReduce320x200)->Unit(benchmark::kMillisecond);

}  // namespace
