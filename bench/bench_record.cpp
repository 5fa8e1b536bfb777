// The recorder's formats over the same scripted run: the frames of a real
// `rotozoom --display none --frames 200` run (700 for the demonstration's MP4) (the shipped
// picture, or
// --picture=FILE), fed in process to each recorder with the run's times (the
// picture 2 s, then 70 frames a second), the file read back and checked
// before anything is timed. Reports the file's bytes per second of
// animation, its size beside the GIF's, and the encoding time per second of
// animation; the MP4 also its worst frame's PSNR against the exact frame.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_main.h"
#include "oracle/recording_decode.h"
#include "record/mp4.h"
#include "record/png.h"
#include "record/recorder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunFrames = 200;
constexpr int kDemonstrationFrames = 700;  // the 10-second demonstration
constexpr int kShortFrames = 30;           // the smoke test's run: the picture and the first frames
constexpr double kHoldSeconds = 2.0;       // the scripted keyboard's wait at the picture

// One run of the real program, in a folder of its own that goes with it.
struct Run {
  std::vector<std::unique_ptr<VgaSnapshot>> frames;
  std::vector<double> times;
  double end = 0;
  std::string error;
  std::optional<bench::RunFolder> folder;
  fs::path dir;
};

// The real program's frames, as PNG files, read back.
void recordRun(const std::string& picture, int frames, Run& run) {
  const bool pcx = picture.size() > 4 && picture.compare(picture.size() - 4, 4, ".pcx") == 0;
  run.folder.emplace("rz-bench-record-" + std::to_string(frames), pcx ? picture : "");
  run.dir = run.folder->path();
  fs::create_directories(run.dir / "frames");
  std::string command = "cd '" + run.dir.string() + "' && '" ROTOZOOM_BINARY "' --display none";
  if (!pcx) command += " --picture '" + fs::absolute(picture).string() + "'";
  command += " --frames " + std::to_string(frames) + " --record frames/%04d.png";
  if (std::system(command.c_str()) != 0) {
    run.error = "the program's run failed: " + command;
    return;
  }
  for (int i = 0;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", i);
    const fs::path file = run.dir / "frames" / name;
    if (!fs::exists(file)) break;
    auto shot = std::make_unique<VgaSnapshot>();
    if (!readIndexedPng(file.string(), shot->pixels, shot->dac, run.error)) return;
    run.frames.push_back(std::move(shot));
    // The picture, then the first frame after the key, then one frame each 1/70 s.
    run.times.push_back(i == 0 ? 0 : kHoldSeconds + (i - 1) / 70.0);
  }
  run.end = run.times.back() + 1 / 70.0;
}

const Run& runFor(const std::string& picture, int frames = kRunFrames) {
  static std::map<std::pair<std::string, int>, Run> runs;
  const auto key = std::make_pair(picture, frames);
  auto it = runs.find(key);
  if (it == runs.end()) {
    it = runs.try_emplace(key).first;
    recordRun(picture, frames, it->second);
  }
  return it->second;
}

// The run into `file` through the recorder; its size, or -1 with a reason.
long long record(const Run& run, const fs::path& file, std::string& error) {
  VgaAdapter vga{};
  std::vector<std::uint8_t> memory(kVgaMemoryBytes);
  vga.memory = memory.data();
  vga.miscOutput = kVgaMiscMode13;
  auto recorder = Recorder::open(file.string(), error);
  if (!recorder) return -1;
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    std::memcpy(memory.data(), run.frames[i]->pixels, kVgaScreenBytes);
    std::memcpy(vga.dac, run.frames[i]->dac, sizeof vga.dac);
    if (!recorder->capture(vga, run.times[i], false)) break;
  }
  if (!recorder->finish(run.end, error)) return -1;
  return static_cast<long long>(fs::file_size(file));
}

// Every frame of the WebP exactly the machine's at 70 a second; the MP4's
// worst PSNR (0 when a frame is missing).
// At another scale than 4 the frames are compared at their own: a frame scaled
// by 2 and widened by 2 again with nearest neighbour has the same PSNR
// against the exact frame scaled by 4 as it has here.
std::string check(const Run& run, const fs::path& file, double& worstPsnr, int scale = kMp4Scale) {
  std::string error;
  worstPsnr = 99;
  const std::string ext = file.extension().string();
  if (ext == ".webp") {
    recording::Webp webp;
    if (!recording::decodeWebp(file.string(), webp, error)) return error;
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
      const double t = run.times[i] + 0.001;
      std::size_t k = 0;
      while (k + 1 < webp.frames.size() && webp.frames[k + 1].start <= t) ++k;
      if (webp.frames[k].rgb != recording::screenRgb(run.frames[i]->pixels, run.frames[i]->dac))
        return "frame " + std::to_string(i) + " differs";
    }
  } else if (ext == ".mp4") {
    recording::Mp4 mp4;
    if (!recording::decodeMp4(file.string(), mp4, error)) return error;
    if (mp4.frames.size() != run.frames.size()) return "frames missing";
    for (std::size_t i = 0; i < run.frames.size(); ++i)
      worstPsnr = std::min(
          worstPsnr,
          recording::psnr(mp4.frames[i].rgb,
                          recording::screenRgb(run.frames[i]->pixels, run.frames[i]->dac, scale)));
  }
  return "";
}

void BM_Record(benchmark::State& state, const char* ext, int frames) {
  const Run& run = runFor(bench::picturePath(), frames);
  if (!run.error.empty()) return bench::fail(state, run.error);
  std::string error;
  const fs::path gif = run.dir / "reference.gif", file = run.dir / (std::string("run") + ext);
  const long long gifBytes = record(run, gif, error);
  const long long bytes = record(run, file, error);
  if (gifBytes < 0 || bytes < 0) return bench::fail(state, error);
  double worst;
  if (const std::string wrong = check(run, file, worst); !wrong.empty())
    return bench::fail(state, wrong);
  for (auto _ : state) record(run, file, error);
  const double seconds = run.end - run.times.front();
  state.counters["bytes_per_s"] = static_cast<double>(bytes) / seconds;
  state.counters["vs_gif"] = static_cast<double>(bytes) / gifBytes;
  // Encoding time per second of animation: the iteration's time over the run's length.
  state.counters["encode_per_s"] = benchmark::Counter(
      seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (std::string(ext) == ".mp4") state.counters["worst_dB"] = worst;
}
BENCHMARK_CAPTURE(BM_Record, gif, ".gif", kRunFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, webp, ".webp", kRunFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, mp4, ".mp4", kRunFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same over a short run, for the smoke test (record_bench_smoke): each
// format made, read back and checked in a few seconds.
BENCHMARK_CAPTURE(BM_Record, gif_short, ".gif", kShortFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, webp_short, ".webp", kShortFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, mp4_short, ".mp4", kShortFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The 10-second demonstration: an encoding time per second of animation
// under 1 (on one core: taskset -c 0) records as fast as the run plays.
BENCHMARK_CAPTURE(BM_Record, mp4_demonstration, ".mp4", kDemonstrationFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The encoder's settings beside the default: CRF, preset and tune, the file
// made through the writer itself and checked the same way.
const char* const kPresets[] = {"superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",     "slower"};
const char* const kTunes[] = {"", "animation", "psnr", "ssim", "film"};

void BM_Mp4Settings(benchmark::State& state) {
  const Run& run = runFor(bench::picturePath());
  if (!run.error.empty()) return bench::fail(state, run.error);
  Mp4Settings s;
  s.crf = static_cast<int>(state.range(0));
  s.preset = kPresets[state.range(1)];
  s.tune = kTunes[state.range(2)];
  s.scale = static_cast<int>(state.range(3));
  state.SetLabel(std::string(s.preset) + (*s.tune ? "/" : "") + s.tune + " x" +
                 std::to_string(s.scale));
  const fs::path file = run.dir / "settings.mp4", gif = run.dir / "reference.gif";
  std::string error;
  const long long gifBytes = record(run, gif, error);
  auto make = [&] {
    auto video = mp4VideoCreate(file.string(), s, error);
    for (std::size_t i = 0; video && i < run.frames.size(); ++i)
      if (!video->add(run.frames[i]->pixels, run.frames[i]->dac, run.times[i], error)) return false;
    return video && video->finish(run.end, error);
  };
  if (gifBytes < 0 || !make()) return bench::fail(state, error);
  double worst;
  if (const std::string wrong = check(run, file, worst, s.scale); !wrong.empty())
    return bench::fail(state, wrong);
  for (auto _ : state) make();
  const double seconds = run.end - run.times.front();
  state.counters["vs_gif"] = static_cast<double>(fs::file_size(file)) / gifBytes;
  state.counters["worst_dB"] = worst;
  state.counters["encode_per_s"] = benchmark::Counter(
      seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mp4Settings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgsProduct(
        {{10, 11, 12, 13, 14, 16, 17, 18, 20}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4}, {2, 4}});

}  // namespace
