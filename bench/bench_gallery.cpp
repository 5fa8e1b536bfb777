// What each program of the gallery costs the machine it runs on: the whole
// process, headless and uncapped (--display none --fps 0), as a person runs
// it, its processor time (user and system, from the kernel's accounting) per
// frame. A run of kFrames frames less a run of kStartFrames takes away the
// start-up (the tables, the picture), leaving the frames alone.
// "core_at_70fps" is that time at the monitor's 70 frames a second, as a
// share of one core: the gallery's goal is 0.05 at most. The demonstration
// runs through the same path beside them, as the yardstick.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"

extern char** environ;

namespace {

constexpr int kStartFrames = 10, kFrames = 2010;

// Runs the program in `dir` for `frames` frames; its processor seconds, or
// a negative number when it could not run or failed.
double processorSeconds(const std::string& program, const std::filesystem::path& dir, int frames) {
  const std::string binary = ROTOZOOM_GALLERY_DIR "/" + program, count = std::to_string(frames);
  std::vector<std::string> args = {binary, "--display", "none", "--fps", "0", "--frames", count};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Gallery(benchmark::State& state, const char* program) {
  // The programs open test.pcx where they run: a folder holding the picture.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rz-gallery-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::error_code error;
  std::filesystem::copy_file(bench::picturePath(), dir / "test.pcx",
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    bench::fail(state, "cannot copy " + bench::picturePath() + ": " + error.message());
    std::filesystem::remove_all(dir);
    return;
  }
  double frameSeconds = 0;
  for (auto _ : state) {
    const double start = processorSeconds(program, dir, kStartFrames);
    const double whole = processorSeconds(program, dir, kFrames);
    if (start < 0 || whole < 0) {
      bench::fail(state, std::string(program) + " did not run to its end");
      break;
    }
    frameSeconds += whole - start;
    state.SetIterationTime(whole - start);
  }
  std::filesystem::remove_all(dir);
  const double perFrame =
      frameSeconds / static_cast<double>(state.iterations()) / (kFrames - kStartFrames);
  state.counters["per_frame_us"] = perFrame * 1e6;
  state.counters["core_at_70fps"] = perFrame * 70;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Gallery, rotozoom, "rotozoom")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, plasma, "rotozoom-plasma")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, fire, "rotozoom-fire")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, tunnel, "rotozoom-tunnel")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, stars, "rotozoom-stars")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, twister, "rotozoom-twister")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
