// The picture converter: a 4000 x 3000 JPEG photograph to the shown picture,
// decoding included, and its parts (decoding alone, whole and scaled, beside
// SDL2_image's decoding of the same file where it is installed; scaling and
// colour reduction alone), beside what `djpeg -scale 1/8` does with the same
// file in this process. The JPEG is made at set-up in a temporary folder, or
// is the one given with --picture=PATH.jpg.
#include <benchmark/benchmark.h>
#include <unistd.h>

// clang-format off
#include <cstdio>  // before libjpeg's header, which uses FILE and size_t
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <string>

#if ROTOZOOM_BENCH_SDL_IMAGE
#include <SDL.h>
#include <SDL_image.h>
#endif

#include "bench_main.h"
#include "oracle/picture_writers.h"
#include "oracle/synthetic_picture.h"
#include "picture/picture.h"
#include "picture/picture_file.h"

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

// The JPEG the JPEG benchmarks read: --picture's, or the one made here.
std::string jpegPath() {
  const std::string& given = bench::picturePath();
  if (given.size() > 4 && given.compare(given.size() - 4, 4, ".jpg") == 0) return given;
  return photo().file.string();
}

void BM_PictureFromJpeg4000x3000(benchmark::State& state) {
  const std::string path = jpegPath();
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
// At /1 the whole picture, as for any format; at /4 and /8 the scaled
// decoding the converter asks for where the screen needs no more.
void BM_PictureDecodeJpeg4000x3000(benchmark::State& state) {
  const std::string path = jpegPath();
  const int scale = static_cast<int>(state.range(0));
  const PictureScaleFor scaleFor = [scale](int, int) { return scale; };
  DecodedPicture decoded;
  std::string error;
  if (!decodePictureFile(path, decoded, error, scaleFor)) {
    bench::fail(state, error);
    return;
  }
  for (auto _ : state) {
    decodePictureFile(path, decoded, error, scaleFor);
    benchmark::DoNotOptimize(decoded.rgba.data());
  }
}
BENCHMARK(BM_PictureDecodeJpeg4000x3000)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// What `djpeg FILE > /dev/null` does, in this process: the file read through
// stdio, decoded whole with the library's defaults, every row taken and
// dropped. The peer the converter's JPEG path is measured against.
void BM_DjpegWhole(benchmark::State& state) {
  const std::string path = jpegPath();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      bench::fail(state, path + ": cannot be opened");
      return;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    benchmark::DoNotOptimize(row.data());
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
  }
}
BENCHMARK(BM_DjpegWhole)->Unit(benchmark::kMillisecond);

#if ROTOZOOM_BENCH_SDL_IMAGE
// The peer: SDL2_image's loading of the same file, into its own surface.
void BM_PictureDecodeJpeg4000x3000SdlImage(benchmark::State& state) {
  const std::string path = jpegPath();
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
