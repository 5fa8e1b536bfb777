// The PCX loader: the shipped picture from its file, and the decoder alone on
// coded data already in memory, beside the plain decoder and, where it is
// installed, SDL2_image's PCX loader on the same bytes. Every decoder is
// checked against the picture once before it is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/pcxwrite.h"
#include "bench_main.h"
#include "gfx/gfx.h"
#include "gfx/pcxdecode.h"
#include "gfx/pcxpath.h"
#include "oracle/pcx_reference.h"

#if defined(ROTOZOOM_HAVE_SDL2_IMAGE)
#include <SDL_image.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Coded {
  Bytes pixels;       // the picture
  Bytes file;         // its PCX file
  std::string error;  // why there is none
};

// A detailed picture: single pixels of every value (those of 0xC0 and up take
// two code bytes), now and then a short run; some 58 KB of coded data.
const Coded& detailed() {
  static const Coded coded = [] {
    Coded c;
    std::mt19937 rng(2024);
    while (c.pixels.size() < 64000) {
      const unsigned roll = rng() % 1000;
      const auto value = static_cast<std::uint8_t>(roll < 30 ? 0xC0 | rng() % 64 : rng() % 0xC0);
      const std::size_t count = roll >= 975 ? 3 + rng() % 10 : 1;
      if (!c.pixels.empty() && value == c.pixels.back()) continue;
      c.pixels.insert(c.pixels.end(), count, value);
    }
    c.pixels.resize(64000);
    std::uint8_t palette[768];
    for (auto& v : palette) v = static_cast<std::uint8_t>(rng() % 64);
    c.file = pcxEncode(c.pixels.data(), palette);
    return c;
  }();
  return coded;
}

// The shipped picture as a file, read once.
const Coded& shipped() {
  static const Coded coded = [] {
    Coded c;
    const std::string& path = bench::picturePath();
    std::uint8_t palette[768];
    std::uint8_t* image = pcxLoadPath(path, nullptr, palette, &c.error);
    if (image == nullptr) {
      c.error = "cannot load " + path + ": " + c.error;
      return c;
    }
    c.pixels.assign(image, image + 64000);
    std::free(image);
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::uint8_t block[4096];
      for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        c.file.insert(c.file.end(), block, block + n);
      }
      std::fclose(f);
    }
    if (c.file.size() < 128 + 768) c.error = "cannot read " + path + " again";
    return c;
  }();
  return coded;
}

// The picture a benchmark's argument names; null, with the benchmark failed, when there is none.
const Coded* picture(benchmark::State& state) {
  const Coded& c = state.range(0) == 0 ? detailed() : shipped();
  if (!c.error.empty()) {
    bench::fail(state, c.error);
    return nullptr;
  }
  return &c;
}
const char* pictureName(int which) {
  return which == 0 ? "detailed" : "shipped";
}

void label(benchmark::State& state, const Coded& c, int which) {
  const std::size_t around = 128 + 769;  // the header, the marker and the trailer
  state.SetLabel(std::string(pictureName(which)) + ", " +
                 std::to_string(c.file.size() > around ? c.file.size() - around : 0) +
                 " bytes coded");
  state.SetItemsProcessed(state.iterations() * 64000);
}

// Our decoder, into an image that is already there.
void BM_PcxDecode(benchmark::State& state) {
  const Coded* p = picture(state);
  if (p == nullptr) return;
  const Coded& c = *p;
  Bytes image(64000);
  pcxDecode(c.file.data() + 128, c.file.size() - 128, image.data());
  if (image != c.pixels) return bench::fail(state, "decodes a different picture");
  for (auto _ : state) {
    pcxDecode(c.file.data() + 128, c.file.size() - 128, image.data());
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  label(state, c, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PcxDecode)->Arg(0)->Arg(1);

// Our decoder doing all a loader does from memory: a new cleared image, the
// pixels, the palette from the last 768 bytes.
void BM_PcxDecodeWithPalette(benchmark::State& state) {
  const Coded* p = picture(state);
  if (p == nullptr) return;
  const Coded& c = *p;
  std::uint8_t palette[768];
  for (auto _ : state) {
    auto* image = static_cast<std::uint8_t*>(std::calloc(64000, 1));
    pcxDecode(c.file.data() + 128, c.file.size() - 128, image);
    std::memcpy(palette, c.file.data() + c.file.size() - 768, 768);
    for (auto& v : palette) v >>= 2;
    benchmark::DoNotOptimize(image);
    benchmark::DoNotOptimize(palette);
    std::free(image);
  }
  label(state, c, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PcxDecodeWithPalette)->Arg(0)->Arg(1);

// The plain byte-at-a-time decoder.
void BM_PcxDecodePlain(benchmark::State& state) {
  const Coded* p = picture(state);
  if (p == nullptr) return;
  const Coded& c = *p;
  Bytes image(64000);
  referenceDecodePCX(c.file.data() + 128, c.file.size() - 128, image.data());
  if (image != c.pixels) return bench::fail(state, "decodes a different picture");
  for (auto _ : state) {
    referenceDecodePCX(c.file.data() + 128, c.file.size() - 128, image.data());
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  label(state, c, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PcxDecodePlain)->Arg(0)->Arg(1);

#if defined(ROTOZOOM_HAVE_SDL2_IMAGE)
// SDL2_image's PCX loader on the same bytes in memory: a new 8-bit surface with its palette.
void BM_PcxDecodeSdlImage(benchmark::State& state) {
  const Coded* p = picture(state);
  if (p == nullptr) return;
  const Coded& c = *p;
  SDL_RWops* checkRw = SDL_RWFromConstMem(c.file.data(), static_cast<int>(c.file.size()));
  SDL_Surface* check = IMG_LoadPCX_RW(checkRw);
  SDL_RWclose(checkRw);
  if (check == nullptr || check->format->BitsPerPixel != 8 || check->w != 320 || check->h != 200) {
    if (check != nullptr) SDL_FreeSurface(check);
    return bench::fail(state, "no 8-bit 320 x 200 surface");
  }
  bool same = true;
  for (int y = 0; y < 200; ++y) {
    same = same && std::memcmp(static_cast<const std::uint8_t*>(check->pixels) + y * check->pitch,
                               c.pixels.data() + y * 320, 320) == 0;
  }
  SDL_FreeSurface(check);
  if (!same) return bench::fail(state, "decodes a different picture");
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(c.file.data(), static_cast<int>(c.file.size()));
    SDL_Surface* surface = IMG_LoadPCX_RW(rw);
    benchmark::DoNotOptimize(surface->pixels);
    SDL_FreeSurface(surface);
    SDL_RWclose(rw);
  }
  label(state, c, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PcxDecodeSdlImage)->Arg(0)->Arg(1);
#endif

// The folder holding `path` as the current one while this lives, so that the
// file is opened as the demonstration opens test.pcx: by its name alone,
// however deep the folder is.
struct InFolderOf {
  explicit InFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    name = path.substr(slash + 1);  // all of it when there is no slash
    if (slash == std::string::npos) return;
    saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0 || chdir(slash == 0 ? "/" : path.substr(0, slash).c_str()) != 0) name = path;
  }
  ~InFolderOf() {
    if (saved < 0) return;
    if (fchdir(saved) != 0) std::perror("rotozoom_bench: back to the first folder");
    close(saved);
  }
  InFolderOf(const InFolderOf&) = delete;
  InFolderOf& operator=(const InFolderOf&) = delete;

  int saved = -1;
  std::string name;
};

// The shipped picture with its palette from the file (in the page cache after the first round).
void BM_LoadPCXFile(benchmark::State& state) {
  const Coded& c = shipped();
  if (!c.error.empty()) return bench::fail(state, c.error);
  const InFolderOf folder(bench::picturePath());
  const PcxName file(folder.name);
  std::uint8_t palette[768];
  std::uint8_t* first = gfxLoadPCX(file.name().c_str(), nullptr, palette);
  const bool same = first != nullptr && std::memcmp(first, c.pixels.data(), 64000) == 0;
  std::free(first);
  if (!same) return bench::fail(state, "cannot load the picture again");
  for (auto _ : state) {
    std::uint8_t* image = gfxLoadPCX(file.name().c_str(), nullptr, palette);
    benchmark::DoNotOptimize(image);
    benchmark::DoNotOptimize(palette);
    std::free(image);
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_LoadPCXFile);

}  // namespace
