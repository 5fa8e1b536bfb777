// Runs a program of the tree the way a person or a script would: in a folder
// of its own, standard input from /dev/null, output and errors kept.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal; -1 if it could not start
  std::string out, err;
};

inline std::string slurpFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `binary` with `args` in `dir`; `whileRunning`, if given, gets its pid
// before the run is waited for.
inline ProgramRun runProgram(const std::string& binary, std::vector<std::string> args,
                             const std::filesystem::path& dir,
                             void (*whileRunning)(pid_t) = nullptr) {
  args.insert(args.begin(), binary);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outFile = (dir / "stdout.txt").string(),
                    errFile = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun r;
  if (rc != 0) return r;
  if (whileRunning) whileRunning(pid);
  int status;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurpFile(outFile);
  r.err = slurpFile(errFile);
  return r;
}
