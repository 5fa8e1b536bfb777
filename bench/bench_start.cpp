// How soon a run is under way: the whole program started afresh and waited
// for, headless (`--display none --fps 0 --frames 1`: it loads, shows the
// picture's first frame and ends), beside /bin/true, the time of any start.
// The libraries the dynamic loader initialised for the run are counted once
// (LD_DEBUG=files), before the timing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_main.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A folder holding the picture, where the program runs; removed at exit.
const fs::path& runFolder() {
  static const bench::RunFolder folder("rz-bench-start", bench::picturePath());
  return folder.path();
}

// Runs `args` in the run folder with `env` added; its exit status, -1 when
// it could not start.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, runFolder().c_str());
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<std::string> kHeadless = {ROTOZOOM_BINARY, "--display", "none", "--fps", "0",
                                            "--frames",      "1"};

// The libraries whose initialisers ran in one headless run.
long librariesInitialised() {
  const fs::path log = runFolder() / "ld";
  if (run(kHeadless, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()}) != 0) return -1;
  std::set<std::string> libraries;
  for (const auto& entry : fs::directory_iterator(runFolder())) {
    if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (const auto at = line.find("calling init: "); at != std::string::npos)
        libraries.insert(line.substr(at + 14));
    fs::remove(entry.path());
  }
  return static_cast<long>(libraries.size());
}

void BM_Start(benchmark::State& state, bool headless) {
  const std::vector<std::string> args =
      headless ? kHeadless : std::vector<std::string>{"/bin/true"};
  if (run(args) != 0) return bench::fail(state, "the run failed: " + args[0]);
  for (auto _ : state) run(args);
  if (headless) state.counters["libraries"] = static_cast<double>(librariesInitialised());
}
BENCHMARK_CAPTURE(BM_Start, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, headless, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
