// The real program as scripts and people meet it at the edges: names that
// hold control characters or a '%', recordings into streams, the GIF's file
// beside its target however the run ends, the private folder of --picture
// under any TMPDIR, and the status a signal leaves.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "record/png.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOld[] = "an earlier run's recording";
const std::vector<std::string> kEndless = {"--display", "none",     "--fps",
                                           "70",        "--frames", "1000000000"};

std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A GIF that the library reads to its trailer.
bool wholeGif(const fs::path& file) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
  if (!gif) return false;
  const bool whole = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  DGifCloseFile(gif, &err);
  return whole;
}

// The files a GIF recording writes beside its target, in `folder`.
std::vector<std::string> unfinished(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".rotozoom-"))
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits (up to five seconds) until the run has a file beside its target in `folder`.
bool waitForUnfinished(const fs::path& folder) {
  for (int i = 0; i < 500; ++i) {
    if (!unfinished(folder).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A folder in which nothing can be made or removed, even by root (whose
// permission bits count for nothing): the immutable flag there, else no
// write permission. False where neither can be set.
bool setReadOnly(const fs::path& folder, bool readOnly) {
  if (geteuid() != 0) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add, ec);
    return !ec;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// A folder of the test's own with the shipped picture as test.pcx.
class Edges : public ShippedPictureFolder {
 protected:
  void SetUp() override {
    ShippedPictureFolder::SetUp();
    // SIGQUIT and its kind would leave a core file among the files looked at.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A signal the test runner ignores would stay ignored in the program.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM})
      std::signal(sig, SIG_DFL);
  }
  ProgramRun run(std::vector<std::string> args, const Launch& how = {},
                 const fs::path& where = {}) {
    return runProgram(ROTOZOOM_BINARY, std::move(args), where.empty() ? dir : where, how);
  }
  // Runs the program through the shell with `redirect` after it (bounded).
  ProgramRun shell(const std::string& redirect, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"-c", "exec timeout -k 2 20 \"$0\" \"$@\" " + redirect, ROTOZOOM_BINARY});
    return runProgram("/bin/sh", std::move(args), dir);
  }
  void writePhoto(const fs::path& file) {
    std::vector<std::uint8_t> pixels(64000);
    for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<std::uint8_t>(i % 320 / 20 + 1);
    VgaDacEntry dac[256]{};
    for (int k = 0; k < 256; ++k) dac[k] = {static_cast<std::uint8_t>(k % 64), 20, 40};
    std::string error;
    ASSERT_TRUE(writeIndexedPng(file.string(), pixels.data(), dac, 1.0, error)) << error;
  }
};

// ---- Names in messages ----

TEST_F(Edges, NamesInMessagesAreEscapedOnOneLine) {
  const std::string title = "\x1b]0;owned\x07";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole of standard error
  } const cases[] = {
      {{"--picture", "bad" + title + "\nname.png"},
       "rotozoom: cannot show \"bad\\x1b]0;owned\\x07\\nname.png\": No such file or directory\n"},
      {with(kEndless, {"--record", "no\x1b[31m\n/run.gif"}),
       "rotozoom: cannot record: \"no\\x1b[31m\\n/run.gif\": No such file or directory\n"},
      {with(kEndless, {"--record", "gone\r/%04d.png"}),
       "rotozoom: cannot record: \"gone\\r/\": No such file or directory\n"},
      {{"--display", "tv" + title},
       "rotozoom: --display takes window, terminal or none, not 'tv\\x1b]0;owned\\x07'\n"
       "Try 'rotozoom --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, c.message);
  }
}

// ---- Names with a '%' in a folder, and names that are streams ----

TEST_F(Edges, APercentSignInAFolderIsACharacterOfItsName) {
  fs::create_directories(dir / "a%d" / "f");
  fs::create_directories(dir / "100%" / "f");
  writePhoto(dir / "100%" / "photo.png");
  const std::vector<std::string> brief = {"--display", "none", "--fps", "0", "--frames", "3"};
  struct Case {
    const char *where, *record, *made;
    bool picture;
  } const cases[] = {
      {"", "a%d/run.gif", "a%d/run.gif", false},
      {"", "a%d/f/%04d.png", "a%d/f/0004.png", false},
      // With --picture the run happens elsewhere, and the folder's '%' goes into the name.
      {"100%", "run.gif", "100%/run.gif", true},
      {"100%", "f/%04d.png", "100%/f/0004.png", true},
  };
  for (const Case& c : cases) {
    auto args = with(brief, {"--record", c.record});
    if (c.picture) args = with(args, {"--picture", "photo.png"});
    const ProgramRun r = run(args, {}, dir / c.where);
    EXPECT_EQ(r.status, 0) << c.record << ": " << r.err;
    EXPECT_TRUE(fs::exists(dir / c.made)) << c.made;
  }
  EXPECT_TRUE(wholeGif(dir / "a%d/run.gif"));
}

TEST_F(Edges, StandardOutputAndDescriptorsGetTheGifAsAStream) {
  const std::vector<std::string> brief = {"--display", "none", "--fps", "0", "--frames", "40"};
  ASSERT_EQ(run(with(brief, {"--record", "file.gif"})).status, 0);
  const std::string expected = slurpFile(dir / "file.gif");
  ASSERT_FALSE(expected.empty());
  struct Case {
    const char *redirect, *target, *file;
  } const cases[] = {
      {"> out.gif", "/dev/stdout", "out.gif"},
      {"| cat > piped.gif", "/dev/stdout", "piped.gif"},
      {"3> three.gif", "/dev/fd/3", "three.gif"},
      {">> appended.gif", "/dev/stdout", "appended.gif"},  // what the shell chose stays
  };
  { std::ofstream(dir / "appended.gif") << "head:"; }
  for (const Case& c : cases) {
    const ProgramRun r = shell(c.redirect, with(brief, {"--record", c.target}));
    EXPECT_EQ(r.status, 0) << c.redirect << ": " << r.err;
    const std::string got = slurpFile(dir / c.file);
    const std::string want = std::string(c.file) == "appended.gif" ? "head:" + expected : expected;
    EXPECT_TRUE(got == want) << c.redirect << ": " << got.size() << " bytes";
  }
  // Nothing of the stream's own is left beside the files.
  EXPECT_TRUE(unfinished(dir).empty());
}

TEST_F(Edges, AStreamIntoATerminalIsRefused) {
  int terminal, program;
  ASSERT_EQ(openpty(&terminal, &program, nullptr, nullptr, nullptr), 0);
  const ProgramRun r = run(with(kEndless, {"--record", "/dev/stdout"}),
                           {.terminal = program, .env = {"TERM=xterm"}});
  ::close(program);
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  ::close(terminal);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(seen.find("rotozoom: cannot record: standard output is a terminal; send the GIF into"),
            std::string::npos)
      << seen;
}

TEST_F(Edges, FramesThatAreNotPngNamesAreRefused) {
  fs::create_directories(dir / "frames");
  for (const char* name : {"frames/%04d.jpg", "frames/%04d"}) {
    const ProgramRun r = run({"--display", "none", "--frames", "3", "--record", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find("frames are written as PNG files"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir / "frames"));
}

// ---- The GIF's file beside its target ----

TEST_F(Edges, ASignalThatEndsTheRunTakesTheUnfinishedGifWithIt) {
  for (const int sig : {SIGUSR1, SIGUSR2, SIGQUIT, SIGALRM, SIGPIPE, SIGXFSZ, SIGVTALRM}) {
    SCOPED_TRACE(strsignal(sig));
    { std::ofstream(dir / "run.gif") << kOld; }

    const ProgramRun r =
        run(with(kEndless, {"--record", "run.gif"}), {.whileRunning = [&](pid_t pid) {
              ASSERT_TRUE(waitForUnfinished(dir));
              ASSERT_TRUE(waitFor([&] { return catchesSignal(pid, sig); }));
              kill(pid, sig);
            }});
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(slurpFile(dir / "run.gif"), kOld);
    EXPECT_EQ(unfinished(dir), std::vector<std::string>{});
  }
}

TEST_F(Edges, ARecordingClearsWhatRunsNowGoneLeftBesideItsTarget) {
  // A run killed outright leaves its file: nothing in it can run then.
  const ProgramRun killed =
      run(with(kEndless, {"--record", "run.gif"}), {.whileRunning = [&](pid_t pid) {
            ASSERT_TRUE(waitForUnfinished(dir));
            kill(pid, SIGKILL);
          }});
  ASSERT_EQ(killed.status, 128 + SIGKILL);
  const std::vector<std::string> leftByKilled = unfinished(dir);
  ASSERT_EQ(leftByKilled.size(), 1u);

  // A pid that is gone, for names of our making.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(getpid());
  const std::string stale = ".rotozoom-" + gone + "-AbC123";
  const std::string live = ".rotozoom-" + alive + "-XyZ789";  // a live run's
  const std::string locked =
      ".rotozoom-" + gone + "-LoCk99";           // a live run seen from another pid namespace
  const std::string older = ".rotozoom-q1W2e3";  // another program's name
  const std::string link = ".rotozoom-" + gone + "-LiNk00";  // not a file of ours
  for (const auto& name : {stale, live, locked, older}) std::ofstream(dir / name) << "x";
  fs::create_directories(dir / "elsewhere");
  { std::ofstream(dir / "elsewhere" / "keep") << "x"; }
  fs::create_symlink("elsewhere/keep", dir / link);
  const int lock = ::open((dir / locked).c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  const ProgramRun r = run({"--display", "none", "--frames", "3", "--record", "run.gif"});
  ::close(lock);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(wholeGif(dir / "run.gif"));
  std::vector<std::string> kept = {live, locked, older, link};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(unfinished(dir), kept);
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "keep"));
}

TEST_F(Edges, AnUnfinishedGifThatCannotBeRemovedIsNamed) {
  fs::create_directories(dir / "ro");
  if (!setReadOnly(dir / "ro", true)) GTEST_SKIP() << "cannot make a folder read-only here";
  setReadOnly(dir / "ro", false);
  struct Case {
    int sig, status;
    std::string says;
  } const cases[] = {
      // The run ends the ordinary way: the rename fails, and then the removal.
      {SIGTERM, 128 + SIGTERM, "rotozoom: recording failed: \"ro/run.gif\": "},
      // A signal that ends the process at once: only the removal.
      {SIGUSR1, 128 + SIGUSR1, "rotozoom: cannot remove the unfinished recording \"ro/.rotozoom-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    std::string leftBehind;
    const ProgramRun r =
        run(with(kEndless, {"--record", "ro/run.gif"}), {.whileRunning = [&](pid_t pid) {
              ASSERT_TRUE(waitForUnfinished(dir / "ro"));
              leftBehind = unfinished(dir / "ro").front();
              setReadOnly(dir / "ro", true);
              ASSERT_TRUE(waitFor([&] { return catchesSignal(pid, c.sig); }));
              kill(pid, c.sig);
            }});
    setReadOnly(dir / "ro", false);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\"ro/" + leftBehind + "\""), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "ro" / "run.gif"));
    // The next recording there clears it.
    ASSERT_EQ(run({"--display", "none", "--frames", "2", "--record", "ro/run.gif"}).status, 0);
    EXPECT_TRUE(unfinished(dir / "ro").empty());
    fs::remove(dir / "ro" / "run.gif");
  }
}

// ---- --picture's private folder under TMPDIR ----

TEST_F(Edges, ThePictureFolderUnderAnyTmpdirIsRemovedOrTmpdirNamed) {
  writePhoto(dir / "photo.png");
  fs::create_directories(dir / "tmp");
  const std::vector<std::string> args = {"--picture", "photo.png", "--display",
                                         "none",      "--frames",  "3"};
  struct Case {
    const char* tmpdir;
    int status;
    const char* says;  // the start of standard error
  } const cases[] = {
      {"TMPDIR=tmp", 0, ""},  // relative to where the command ran
      {"TMPDIR=./tmp/../tmp", 0, ""},
      {"TMPDIR=", 1, "rotozoom: TMPDIR is set but empty"},
      {"TMPDIR=missing", 1, "rotozoom: TMPDIR=\"missing\": No such file or directory"},
      {"TMPDIR=photo.png", 1, "rotozoom: TMPDIR=\"photo.png\": Not a directory"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(args, {.env = {c.tmpdir}});
    EXPECT_EQ(r.status, c.status) << c.tmpdir << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.tmpdir << ": " << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << c.tmpdir;
  }
}

// ---- Statuses ----

TEST_F(Edges, ScriptedRunWithoutAWindowSaysWhyInOneLine) {
  // DISPLAY names a display that nobody serves: the run goes on unseen, and says so.
  // (No session bus: the sanitizers would count what libdbus keeps for the process.)
  const ProgramRun r =
      run({"--frames", "3"},
          {.env = {"DISPLAY=:4093", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=disabled:"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("rotozoom: cannot open a window", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("; running without a picture\n"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Where no display was asked for, nothing was expected and nothing is said.
  const ProgramRun quiet = run({"--frames", "3"}, {.noDisplay = true});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
