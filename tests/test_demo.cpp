// The real program, run as a person (or a script) would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  EXPECT_NE(r.err.find("usage: rotozoom"), std::string::npos);
  r = run({"--record", "frames/%s.png"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(Demo, UnwritableRecordingFailsTheRun) {
  const RunResult r = run({"--display", "none", "--frames", "3", "--record", "missing/%04d.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot record: missing/: No such file or directory"), std::string::npos)
      << r.err;
}

// --picture: the program runs in a folder of the machine's own, made under
// TMPDIR; here that is a folder inside the test's, to see what is left behind.
class PictureRun : public Demo {
 protected:
  static inline fs::path tmp;
  void SetUp() override {
    Demo::SetUp();
    tmp = dir / "tmp";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    Demo::TearDown();
  }
  static bool tmpEmpty() { return fs::is_empty(tmp); }
  // The run's private folder has appeared (waits up to five seconds).
  static bool waitForFolder() {
    for (int i = 0; i < 500 && tmpEmpty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !tmpEmpty();
  }
};

TEST_F(PictureRun, ThePictureIsFrameZeroAndTheRecordingLandsWhereTheCommandRan) {
  // 200 known colours in blocks, none black.
  Picture source;
  for (int k = 0; k < 200; ++k)
    source.dac[k] = {static_cast<std::uint8_t>(k % 8 * 9), static_cast<std::uint8_t>(k / 8 % 5 * 15),
                     static_cast<std::uint8_t>(k / 40 * 12 + 3)};
  for (int i = 0; i < 64000; ++i) source.pixels[i] = static_cast<std::uint8_t>(i % 320 / 16 + i / 320 / 20 * 20);
  std::string error;
  ASSERT_TRUE(writeIndexedPng((dir / "photo.png").string(), source.pixels.data(), source.dac, 1.0, error))
      << error;
  const std::string shipped = slurp(dir / "test.pcx");
  fs::create_directories(dir / "frames");

  const RunResult r = run({"--picture", "photo.png", "--display", "none", "--frames", "3",
                           "--record", "frames/%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int count = 0;
  for (auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
  EXPECT_EQ(count, 5);  // the picture, the blank screen, three frames
  const Picture first = readFrame(dir / "frames/0000.png");
  for (int i = 0; i < 64000; ++i) {
    const VgaDacEntry& got = first.dac[first.pixels[i]];
    const VgaDacEntry& want = source.dac[source.pixels[i]];
    ASSERT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << i;
  }
  EXPECT_EQ(slurp(dir / "test.pcx"), shipped);  // the user's own test.pcx is left alone
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(PictureRun, ABadPictureIsOneLineAndStatusOneBeforeAnythingIsShown) {
  std::ofstream(dir / "x.png") << "not a picture\n";
  for (const char* name : {"x.png", "missing.jpg"}) {
    // A window would fail differently here: the picture is looked at first.
    const RunResult r = run({"--picture", name, "--display", "window"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err.rfind("rotozoom: cannot show \"" + std::string(name) + "\": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(PictureRun, TheFolderGoesHoweverTheRunEnds) {
  Picture source;
  std::string error;
  ASSERT_TRUE(writeIndexedPng((dir / "photo.png").string(), source.pixels.data(), source.dac, 1.0, error));
  static int signal;
  struct Case {
    int sig, status;
  } const cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 0}, {SIGUSR1, 128 + SIGUSR1}};
  for (const Case& c : cases) {
    signal = c.sig;
    const RunResult r = run({"--picture", "photo.png", "--display", "none"}, [](pid_t pid) {
      waitForFolder();
      kill(pid, signal);
    });
    EXPECT_EQ(r.status, c.status) << strsignal(c.sig) << ": " << r.err;
    EXPECT_TRUE(tmpEmpty()) << strsignal(c.sig);
  }
  // An error exit after the folder was made: there is no terminal to show it in.
  const RunResult r = run({"--picture", "photo.png", "--display", "terminal", "--frames", "3"});
  EXPECT_EQ(r.status, 1) << r.err;  // standard output is no terminal
  EXPECT_TRUE(tmpEmpty());
}

}  // namespace
