// Runs a program of the tree the way a person or a script would: in a folder
// of its own, standard input from /dev/null, output and errors kept, no
// descriptor of the test runner's but the three streams, in a process group of
// its own, and a run still going after a minute killed. Whatever the run left
// in its group is killed with it, before it is reaped: no run outlives its test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal; -1 if it could not start
  std::string out, err;
};

// How a run is started beyond its arguments.
struct Launch {
  std::function<void(pid_t)> whileRunning{};  // gets the pid before the run is waited for
  std::vector<int> closed{};                  // standard streams the program starts without
  bool noDisplay = false;                     // DISPLAY and WAYLAND_DISPLAY unset
  int maxOpenFiles = 0;                       // 0: as inherited
  int terminal = -1;               // a terminal (a pty's far side) as all three streams instead
  std::vector<std::string> env{};  // NAME=value, each in place of an inherited NAME
};

// Polls `done` every 10 ms until it holds, for at most `limit`; whether it did.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether process `pid` has a handler of its own for signal `sig` (the
// SigCgt mask in /proc/PID/status).
inline bool catchesSignal(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:"))
      return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

inline std::string slurpFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `binary` with `args` in `dir`; its output goes to stdout.txt and
// stderr.txt there, or to the terminal it was given.
inline ProgramRun runProgram(const std::string& binary, std::vector<std::string> args,
                             const std::filesystem::path& dir, const Launch& how = {}) {
  args.insert(args.begin(), binary);
  if (how.maxOpenFiles > 0)
    args.insert(args.begin(),
                {"/bin/sh", "-c",
                 "ulimit -n " + std::to_string(how.maxOpenFiles) + " && exec \"$@\"", "sh"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (how.noDisplay && (var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=")))
      continue;
    const std::string name = var.substr(0, var.find('=') + 1);
    if (std::any_of(how.env.begin(), how.env.end(), [&](auto& v) { return v.starts_with(name); }))
      continue;
    envStrings.push_back(var);
  }
  envStrings.insert(envStrings.end(), how.env.begin(), how.env.end());
  std::vector<char*> env;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string outFile = (dir / "stdout.txt").string(),
                    errFile = (dir / "stderr.txt").string();
  auto isClosed = [&](int fd) {
    return std::find(how.closed.begin(), how.closed.end(), fd) != how.closed.end();
  };
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (how.terminal >= 0) {
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, how.terminal, fd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  for (int fd : how.closed) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ProgramRun r;
  if (rc != 0) return r;
  if (how.whileRunning) how.whileRunning(pid);
  // Ended, not reaped yet (WNOWAIT): the group keeps its id until then.
  const auto ended = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  };
  if (!waitFor(ended, std::chrono::seconds(60)))
    ADD_FAILURE() << binary << " did not end within a minute";
  kill(-pid, SIGKILL);  // the run, if still going, and anything it left in its group
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (how.terminal >= 0) return r;  // what it wrote went to the terminal
  r.out = isClosed(1) ? "" : slurpFile(outFile);
  r.err = isClosed(2) ? "" : slurpFile(errFile);
  return r;
}

// A fixture whose tests run the real programs in a folder of the test's own,
// named for the test, that holds a copy of the shipped picture as test.pcx
// (the test's target gives the tree as ROTOZOOM_SOURCE_DIR). The folder is
// kept after a failed test, for a look.
class ShippedPictureFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "rz-" + std::string(test->test_suite_name()) + "-" +
                       std::to_string(getpid()) + "-" + test->name();
    std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's "Suite/Name/0"
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ROTOZOOM_SOURCE_DIR "/test.pcx", dir / "test.pcx");
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
};
