// The benchmarks' main: the library's own, with a --picture option, and an
// exit status of 1 when any benchmark failed its set-up or check, so that a
// short smoke run catches a benchmark that measures nothing.
#include "bench_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

std::string picture = ROTOZOOM_TEST_PCX;
int failures = 0;

}  // namespace

const std::string& bench::picturePath() {
  return picture;
}

bench::RunFolder::RunFolder(const std::string& name, const std::string& picture)
    : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  if (!picture.empty()) std::filesystem::copy_file(picture, path_ / "test.pcx");
}

bench::RunFolder::~RunFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void bench::fail(benchmark::State& state, const std::string& why) {
  ++failures;
  state.SkipWithError(why.c_str());
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--picture=", 10) == 0)
      picture = argv[i] + 10;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (failures > 0) {
    const char* slash = std::strrchr(argv[0], '/');
    std::fprintf(stderr, "%s: %d benchmark%s could not be set up or checked\n",
                 slash != nullptr ? slash + 1 : argv[0], failures, failures == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
