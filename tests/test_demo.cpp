// The real program, run as a person (or a script) would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/gfx.h"
#include "platform/png.h"
#include "tests/reference.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string err, out;
};

// A scratch folder holding a copy of the shipped picture as test.pcx.
class Demo : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("rz-demo-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(ROTOZOOM_SOURCE_DIR "/test.pcx", dir / "test.pcx");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Starts the program in `dir`; `whileRunning` gets its pid.
  RunResult run(std::vector<std::string> args, void (*whileRunning)(pid_t) = nullptr) {
    args.insert(args.begin(), ROTOZOOM_BINARY);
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
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    RunResult r;
    if (rc != 0) return r;
    if (whileRunning) whileRunning(pid);
    int status;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
  VgaDacEntry dac[256];
};

Picture readFrame(const fs::path& file) {
  Picture p;
  std::string error;
  EXPECT_TRUE(readIndexedPng(file.string(), p.pixels.data(), p.dac, error)) << error;
  return p;
}

TEST_F(Demo, HeadlessRunRecordsThePictureTheBlankScreenAndEveryFrame) {
  fs::create_directories(dir / "frames");
  const RunResult r =
      run({"--display", "none", "--fps", "0", "--frames", "600", "--record", "frames/%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int count = 0;
  for (auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
  ASSERT_EQ(count, 602);

  // Frame 0: the picture in its own colours.
  std::uint8_t palette[768];
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);  // names longer than 68 characters are refused
  std::uint8_t* picture = gfxLoadPCX("test.pcx", nullptr, palette);
  fs::current_path(cwd);
  ASSERT_NE(picture, nullptr);
  const Picture first = readFrame(dir / "frames/0000.png");
  EXPECT_EQ(std::memcmp(first.pixels.data(), picture, 64000), 0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(first.dac[i].red, palette[3 * i]) << i;
    ASSERT_EQ(first.dac[i].green, palette[3 * i + 1]) << i;
    ASSERT_EQ(first.dac[i].blue, palette[3 * i + 2]) << i;
  }
  // Frame 1: the cleared screen.
  const Picture blank = readFrame(dir / "frames/0001.png");
  EXPECT_EQ(blank.pixels, std::vector<std::uint8_t>(64000, 0));

  // Every animation frame is the reference renderer's for its angle and scale.
  gfxInitTables();
  Sweep sweep;
  std::vector<std::uint8_t> expected(64000);
  char name[32];
  for (int k = 0; k < 600; ++k, sweep.step()) {
    std::fill(expected.begin(), expected.end(), 0);
    referenceRotate(picture, expected.data(), sweep.angle, sweep.scale);
    std::snprintf(name, sizeof name, "frames/%04d.png", k + 2);
    const Picture frame = readFrame(dir / name);
    if (frame.pixels != expected) {
      // Leave the expected frame beside the recorded one for a person to compare.
      const fs::path want = dir / (std::string(name) + "-EXPECTED.png");
      std::string error;
      writeIndexedPng(want.string(), expected.data(), frame.dac, 1.0, error);
      std::free(picture);
      FAIL() << name << " (angle " << sweep.angle << ", scale " << sweep.scale
             << ") is not the reference frame; compare it with " << want;
    }
  }
  std::free(picture);
}

TEST_F(Demo, MissingPictureEndsWithAReason) {
  fs::remove(dir / "test.pcx");
  const RunResult r = run({"--display", "none", "--frames", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rotozoom: cannot load \"test.pcx\": No such file or directory\n");
}

TEST_F(Demo, PictureOfTheWrongDepthIsRefused) {
  std::fstream f(dir / "test.pcx", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(3);
  f.put(4);  // four bits per pixel
  f.close();
  const RunResult r = run({"--display", "none", "--frames", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load \"test.pcx\""), std::string::npos) << r.err;
}

TEST_F(Demo, SigtermDuringTheAnimationIsAnOrdinaryEnd) {
  const RunResult r =
      run({"--display", "none", "--frames", "1000000", "--record", "run.gif"}, [](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGTERM);
      });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(dir / "run.gif"), 1000u);  // the recording was completed
}

TEST_F(Demo, HelpAndBadOptions) {
  RunResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: rotozoom"), std::string::npos);
  r = run({"--fps", "fast"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--fps"), std::string::npos);
  r = run({"--record", "frames/%s.png"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(Demo, UnwritableRecordingFailsTheRun) {
  const RunResult r = run({"--display", "none", "--frames", "3", "--record", "missing/%04d.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot record: missing/: No such file or directory"), std::string::npos)
      << r.err;
}

// ---- Mistakes, output that cannot be written, files that are not pictures ----

// Runs the program in `dir` through the shell, with `redirect` applied as a
// person would type it, bounded by a timeout (status 124 when it hangs).
RunResult shellRun(const fs::path& dir, const std::string& redirect,
                   std::vector<std::string> args) {
  const std::string script = "exec timeout -k 2 10 \"$0\" \"$@\" " + redirect;
  args.insert(args.begin(), {"sh", "-c", script, ROTOZOOM_BINARY});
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
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  pid_t pid;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
  fs::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  RunResult r;
  if (rc != 0) return r;
  int status;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream out(outFile), err(errFile);
  r.out.assign(std::istreambuf_iterator<char>(out), {});
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  return r;
}

constexpr char kTryHelp[] = "Try 'rotozoom --help' for more information.\n";

TEST_F(Demo, MistakesOnTheCommandLineGiveTwoLinesAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* first;  // the first line of the message
  } const cases[] = {
      {{"--bogus"}, "rotozoom: unknown option '--bogus'\n"},
      {{"--help=1"}, "rotozoom: --help takes no value\n"},
      {{"--version=1"}, "rotozoom: --version takes no value\n"},
      {{"--scale"}, "rotozoom: --scale takes a whole number from 1 to 16\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, std::string(c.first) + kTryHelp);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Demo, HelpAndVersionThatCannotBeWrittenFail) {
  struct Case {
    const char* option;
    const char* redirect;
    int status;
    const char* says;
  } const cases[] = {
      {"--help", ">/dev/full", 1, "cannot write to standard output: No space left on device"},
      {"--version", ">/dev/full", 1, "cannot write to standard output: No space left on device"},
      {"--help", ">&-", 1, "cannot write to standard output: Bad file descriptor"},
      {"--version", ">&-", 1, "cannot write to standard output: Bad file descriptor"},
      {"--version", ">/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    const RunResult r = shellRun(dir, c.redirect, {c.option});
    EXPECT_EQ(r.status, c.status) << c.option << " " << c.redirect;
    EXPECT_EQ(r.err, *c.says ? std::string("rotozoom: ") + c.says + "\n" : "")
        << c.option << " " << c.redirect;
  }
}

// A FIFO would hold an ordinary open until some writer came, for ever.
TEST_F(Demo, PictureThatIsNotARegularFileIsRefusedAtOnce) {
  fs::remove(dir / "test.pcx");
  for (const bool fifo : {true, false}) {
    if (fifo) {
      ASSERT_EQ(mkfifo((dir / "test.pcx").c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", dir / "test.pcx");
    }
    const RunResult r = shellRun(dir, "", {"--display", "none", "--frames", "10"});
    EXPECT_EQ(r.status, 1) << (fifo ? "FIFO" : "device");
    EXPECT_EQ(r.err, "rotozoom: cannot load \"test.pcx\": not a regular file\n");
    fs::remove(dir / "test.pcx");
  }
}

}  // namespace
