// The real program, run as a person (or a script) would run it.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "gfx/gfx.h"
#include "machine/machine.h"
#include "machine/script.h"
#include "oracle/reference.h"
#include "picture_in.h"
#include "program_run.h"
#include "record/png.h"

namespace fs = std::filesystem;

namespace {

// The demonstration run in a folder holding a copy of the shipped picture.
class Demo : public ShippedPictureFolder {
 protected:
  // Starts the program in `dir`; a run still going after a minute is killed.
  ProgramRun run(std::vector<std::string> args, const Launch& how = {}) {
    return runProgram(ROTOZOOM_BINARY, std::move(args), dir, how);
  }

  // The folder's names, apart from the picture and the run's output.
  std::vector<std::string> otherFiles() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name != "test.pcx" && name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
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
  const ProgramRun r =
      run({"--display", "none", "--fps", "0", "--frames", "600", "--record", "frames/%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int count = 0;
  for (auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
  ASSERT_EQ(count, 602);

  // Frame 0: the picture in its own colours.
  std::uint8_t palette[768];
  std::uint8_t* picture = loadTestPcxIn(dir, palette);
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

// The program's own line, then the machine's on how to give it a picture (and
// the installed one, where this build has been installed: see tests/package.sh).
// A copy of the program outside the build tree finds no shipped picture.
TEST_F(Demo, MissingPictureEndsWithAReasonAndWhereToFindOne) {
  fs::remove(dir / "test.pcx");
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(ROTOZOOM_BINARY, dir / "elsewhere/rotozoom");
  const ProgramRun r = runProgram((dir / "elsewhere/rotozoom").string(),
                                  {"--display", "none", "--frames", "10"}, dir);
  if (r.status == 0 && r.err.empty())
    GTEST_SKIP() << "a shipped picture is installed where this build installs";
  EXPECT_EQ(r.status, 1);
  const std::string first = "rotozoom: cannot load \"test.pcx\": No such file or directory\n";
  EXPECT_EQ(r.err.substr(0, first.size()), first);
  const std::string hint = r.err.substr(std::min(first.size(), r.err.size()));
  const char* hintStart = ROTOZOOM_HAVE_PICTURE
                              ? "rotozoom: show a picture with --picture FILE"
                              : "rotozoom: run it in a folder that holds a test.pcx";
  EXPECT_EQ(hint.rfind(hintStart, 0), 0u) << r.err;
  EXPECT_EQ(std::count(hint.begin(), hint.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(hint.ends_with("\n")) << r.err;
}

ProgramRun shellRun(const fs::path& dir, const std::string& redirect,
                    std::vector<std::string> args);

// The first frame of a headless run in `dir`, with `args` before the rest.
Picture firstFrame(const fs::path& dir, std::vector<std::string> args, ProgramRun& r) {
  static int n = 0;
  const std::string folder = "first-" + std::to_string(n++);
  fs::create_directories(dir / folder);
  args.insert(args.end(), {"--display", "none", "--frames", "1", "--record", folder + "/%04d.png"});
  r = runProgram(ROTOZOOM_BINARY, args, dir);
  return fs::exists(dir / folder / "0000.png") ? readFrame(dir / folder / "0000.png") : Picture{};
}

bool sameScreen(const Picture& a, const Picture& b) {
  if (a.pixels != b.pixels) return false;
  for (int k = 0; k < 256; ++k)
    if (a.dac[k].red != b.dac[k].red || a.dac[k].green != b.dac[k].green ||
        a.dac[k].blue != b.dac[k].blue)
      return false;
  return true;
}

// Where the folder has no test.pcx, the program in the build tree shows the
// shipped picture, as it is, and says nothing.
TEST_F(Demo, WithoutATestPcxTheShippedPictureIsShown) {
  ProgramRun r;
  const Picture own = firstFrame(dir, {}, r);
  ASSERT_EQ(r.status, 0) << r.err;
  fs::remove(dir / "test.pcx");
  const Picture shipped = firstFrame(dir, {}, r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(sameScreen(own, shipped));
}

#if ROTOZOOM_HAVE_PICTURE
// A test.pcx the loader would show striped (another size, three planes) or
// not at all (a PNG under that name) is shown as --picture shows it, with
// one line saying so.
TEST_F(Demo, ATestPcxOfAnotherKindIsShownConverted) {
  const struct {
    const char* fixture;
    const char* described;
  } cases[] = {
      {"im-grey-planes.pcx", "a 320 x 200 PCX of 8 bits in 3 planes"},
      {"im-odd.pcx", "a 319 x 199 PCX of 8 bits in 1 plane"},
      {"source.png", "not a PCX file (it looks like a PNG picture)"},
  };
  for (const auto& c : cases) {
    fs::copy_file(fs::path(ROTOZOOM_SOURCE_DIR "/tests/fixtures") / c.fixture, dir / c.fixture,
                  fs::copy_options::overwrite_existing);
    ProgramRun r;
    const Picture given = firstFrame(dir, {"--picture", c.fixture}, r);
    ASSERT_EQ(r.status, 0) << c.fixture << ": " << r.err;
    fs::copy_file(dir / c.fixture, dir / "test.pcx", fs::copy_options::overwrite_existing);
    const Picture own = firstFrame(dir, {}, r);
    EXPECT_EQ(r.status, 0) << c.fixture << ": " << r.err;
    EXPECT_EQ(r.err, "rotozoom: \"test.pcx\" is " + std::string(c.described) +
                         ": shown converted to 320 x 200 in 256 colours, as --picture shows a "
                         "file\n");
    EXPECT_TRUE(sameScreen(given, own)) << c.fixture;
  }
}
#endif

#if ROTOZOOM_HAVE_SDL2
// Where no host can show the run, the one line says why of each, each reason
// in a clause of its own.
TEST_F(Demo, NoHostToShowTheRunSaysWhyOfEachInOneLine) {
  // (Without a session bus: libdbus keeps a buffer SDL's failed start leaves
  // it, which the sanitizers' leak check would report.)
  const ProgramRun r = run(
      {}, {.noDisplay = true,
           .env = {"DISPLAY=:9999", "SDL_VIDEODRIVER=x11", "DBUS_SESSION_BUS_ADDRESS=disabled:"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "rotozoom: cannot open a window: x11 not available (no X server would take a "
            "connection at DISPLAY=:9999), and standard output is not a terminal; use --display "
            "none to run without a picture\n");
}
#endif

// --record shot.png: one picture, the screen as last shown, which is the
// last of the frames a number pattern records.
TEST_F(Demo, AStillPngIsTheScreenAsLastShown) {
  for (const char* frames : {"0", "1", "50"}) {
    const std::string folder = std::string("frames-") + frames;
    fs::create_directories(dir / folder);
    ASSERT_EQ(
        run({"--display", "none", "--frames", frames, "--record", folder + "/%04d.png"}).status, 0);
    const ProgramRun r = run({"--display", "none", "--frames", frames, "--record", "shot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<fs::path> recorded;
    for (auto& e : fs::directory_iterator(dir / folder)) recorded.push_back(e.path());
    std::sort(recorded.begin(), recorded.end());
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(sameScreen(readFrame(dir / "shot.png"), readFrame(recorded.back())))
        << frames << " frames: not " << recorded.back();
  }
}

// A headless run that --frames ends goes unpaced unless --fps is given, and
// records the same bytes as one held to the machine's speed.
TEST_F(Demo, AnUnwatchedRunRecordsTheSameAsAPacedOne) {
  ASSERT_EQ(run({"--display", "none", "--frames", "20", "--record", "fast.gif"}).status, 0);
  ASSERT_EQ(
      run({"--display", "none", "--frames", "20", "--fps", "70", "--record", "paced.gif"}).status,
      0);
  EXPECT_EQ(slurpFile(dir / "fast.gif"), slurpFile(dir / "paced.gif"));
}

// "-" is standard output for --record and standard input for --picture.
TEST_F(Demo, DashIsStandardOutputAndStandardInput) {
  ASSERT_EQ(run({"--display", "none", "--frames", "5", "--record", "file.gif"}).status, 0);
  const ProgramRun out = run({"--display", "none", "--frames", "5", "--record", "-"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, slurpFile(dir / "file.gif"));
#if ROTOZOOM_HAVE_PICTURE
  ProgramRun r;
  const Picture direct = firstFrame(dir, {}, r);
  fs::create_directories(dir / "stdin");
  r = shellRun(
      dir, "< test.pcx",
      {"--picture", "-", "--display", "none", "--frames", "1", "--record", "stdin/%04d.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(sameScreen(readFrame(dir / "stdin/0000.png"), direct));
  // Empty, and closed: the closed one is not taken for empty (the machine
  // puts /dev/null in its place for everything after).
  for (const auto& [redirect, said] :
       {std::pair{"< /dev/null", "an empty file"}, std::pair{"<&-", "it is closed"}}) {
    r = shellRun(dir, redirect, {"--picture", "-", "--display", "none", "--frames", "1"});
    EXPECT_EQ(r.status, 1) << redirect;
    EXPECT_EQ(r.err, std::string("rotozoom: cannot show standard input: ") + said + "\n")
        << redirect;
  }
#endif
}

// "-" where the stream cannot serve: one line naming standard input or
// output as the user gave it ("-", not a path of the system's), status 1,
// never success. A pipe whose reader has gone (as after "| head -c 10") is
// file descriptor 5 here: the FIFO opened at both ends, its reading end
// closed again.
TEST_F(Demo, DashThatCannotBeReadOrWrittenFailsInOneLine) {
  ASSERT_EQ(mkfifo((dir / "gone.fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  const std::vector<std::string> record = {"--display", "none", "--frames", "200", "--record", "-"};
  const std::vector<std::string> picture = {"--display", "none", "--frames", "2", "--picture", "-"};
  const struct {
    std::string redirect;
    const std::vector<std::string>& args;
    std::string says;
  } kCases[] = {
      {">&5", record, "recording failed: standard output: Broken pipe"},
      {"> /dev/full", record, "recording failed: standard output: No space left on device"},
      {">&-", record, "cannot record: standard output is closed"},
      {"< folder", picture, "cannot read standard input: Is a directory"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(),
                {"-c", "exec 4<> gone.fifo 5> gone.fifo 4<&-; exec \"$0\" \"$@\" " + c.redirect,
                 ROTOZOOM_BINARY});
    const ProgramRun r = runProgram("/bin/sh", args, dir);
    EXPECT_EQ(r.status, 1) << c.redirect;
    EXPECT_EQ(r.err, "rotozoom: " + c.says + "\n") << c.redirect;
  }
}

// A PCX of a kind neither the loader nor the converter reads is refused,
// naming its size and kind.
TEST_F(Demo, PictureOfTheWrongDepthIsRefused) {
  std::fstream f(dir / "test.pcx", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(3);
  f.put(4);  // four bits per pixel...
  f.seekp(65);
  f.put(2);  // ...in two planes
  f.close();
  const ProgramRun r = run({"--display", "none", "--frames", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("rotozoom: cannot load \"test.pcx\": a 320 x 200 PCX of 4 bits in 2 planes", 0),
      0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find("--picture FILE"), std::string::npos)
      << "a picture that is there is not missing";
}

// A recording's frames and their delays, read back by the GIF library.
struct Gif {
  bool whole = false;  // read to its trailer
  std::vector<int> delays;
};

Gif readGif(const fs::path& file) {
  Gif g;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
  if (!gif) return g;
  g.whole = DGifSlurp(gif) == GIF_OK;
  for (int k = 0; g.whole && k < gif->ImageCount; ++k) {
    GraphicsControlBlock gcb;
    DGifSavedExtensionToGCB(gif, k, &gcb);
    g.delays.push_back(gcb.DelayTime);
  }
  DGifCloseFile(gif, &err);
  return g;
}

constexpr char kOldRecording[] = "an earlier run's recording";

TEST_F(Demo, RunThatFailsBeforeItsFirstFrameLeavesTheOldRecording) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Launch how;
    const char* reason;
  };
  const std::vector<std::string> headless = {"--display", "none", "--frames", "10"};
  auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  };
  const Case cases[] = {
      {"no picture", headless, {}, "shorter than the 128-byte header"},
      {"no display", {"--display", "window", "--frames", "10"}, {.noDisplay = true}, "window"},
      {"too many open files", headless, {.maxOpenFiles = 4}, "Too many open files"},
      {"no picture, standard error closed", headless, {.closed = {2}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime needs descriptors of its own to check anything.
    if (c.how.maxOpenFiles) continue;
#endif
    // A test.pcx the program cannot load (where there is none, the shipped one is shown).
    if (std::string(c.name) != "no display" && std::string(c.name) != "too many open files")
      std::ofstream(dir / "test.pcx") << "PCX";
    { std::ofstream(dir / "run.gif") << kOldRecording; }
    const ProgramRun r = run(with(c.args, {"--record", "run.gif"}), c.how);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(slurpFile(dir / "run.gif"), kOldRecording);
    EXPECT_EQ(otherFiles(), std::vector<std::string>{"run.gif"});  // nothing left beside it
    fs::copy_file(ROTOZOOM_SOURCE_DIR "/test.pcx", dir / "test.pcx",
                  fs::copy_options::overwrite_existing);
  }
}

TEST_F(Demo, ClosedStandardStreamsAreOpenedOnDevNull) {
  // Otherwise the recording takes descriptor 2, and any message lands in it.
  std::string seen[3];
  const ProgramRun r = run(
      {"--display", "none", "--fps", "70", "--frames", "1000000", "--record", "run.gif"},
      {.whileRunning =
           [&](pid_t pid) {
             // Until all three are open again, by the program or, if it
             // fails, by what it opens next.
             waitFor([&] {
               for (int fd = 0; fd < 3; ++fd) {
                 std::error_code ec;
                 seen[fd] = fs::read_symlink(
                                "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec)
                                .string();
                 if (ec) return false;
               }
               return true;
             });
             kill(pid, SIGTERM);
           },
       .closed = {0, 1, 2}});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(seen[fd], "/dev/null") << "descriptor " << fd;
  EXPECT_TRUE(readGif(dir / "run.gif").whole);
}

// The recording is completed, and then the run ends by the signal, so that a
// script sees what stopped it.
TEST_F(Demo, SigtermDuringTheAnimationCompletesTheRecordingThenEndsByIt) {
  { std::ofstream(dir / "run.gif") << kOldRecording; }
  const ProgramRun r =
      run({"--display", "none", "--fps", "70", "--frames", "1000000", "--record", "run.gif"},
          {.whileRunning = [&](pid_t pid) {
            // The animation is on once the GIF beside the
            // target has grown by a few frames.
            int growths = 0;
            std::uintmax_t size = 0;
            waitFor([&] {
              for (const auto& e : fs::directory_iterator(dir)) {
                if (!e.path().filename().string().starts_with(".rotozoom-")) continue;
                std::error_code ec;
                const std::uintmax_t now = fs::file_size(e.path(), ec);
                if (!ec && now > size) {
                  size = now;
                  ++growths;
                }
              }
              return growths > 3;
            });
            kill(pid, SIGTERM);
          }});
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_GT(fs::file_size(dir / "run.gif"), 1000u);  // the recording was completed
  const Gif gif = readGif(dir / "run.gif");
  EXPECT_TRUE(gif.whole);
  EXPECT_GT(gif.delays.size(), 2u);
  EXPECT_EQ(otherFiles(), std::vector<std::string>{"run.gif"});
}

TEST_F(Demo, GifPlaysAtTheMachinesSpeedAndRepeatsByteForByte) {
  // As fast as it goes, yet on the machine's clock: 70 frames a second (every
  // other one kept, GIF delays being in hundredths), the picture held two seconds.
  const std::vector<std::string> args = {"--display", "none", "--fps",   "0",
                                         "--frames",  "600",  "--record"};
  auto with = [&](const char* target) {
    auto a = args;
    a.push_back(target);
    return a;
  };
  ASSERT_EQ(run(with("one.gif")).status, 0);
  ASSERT_EQ(run(with("two.gif")).status, 0);
  EXPECT_EQ(slurpFile(dir / "one.gif"), slurpFile(dir / "two.gif"));

  // The same run into a FIFO is the same stream of bytes.
  ASSERT_EQ(mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
  std::string streamed;
  const ProgramRun r = run(with("fifo.gif"), {.whileRunning = [&](pid_t) {
                             std::ifstream in(dir / "fifo.gif", std::ios::binary);
                             streamed.assign(std::istreambuf_iterator<char>(in), {});
                           }});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(streamed == slurpFile(dir / "one.gif"))
      << "the FIFO got " << streamed.size() << " bytes";

  const Gif gif = readGif(dir / "one.gif");
  ASSERT_TRUE(gif.whole);
  EXPECT_EQ(gif.delays.size(), 302u);  // the picture, the blank screen, 300 of the 600 frames
  EXPECT_EQ(gif.delays[0], std::lround(100 * kScriptedWaitSeconds));
  for (std::size_t k = 1; k < gif.delays.size(); ++k) {
    EXPECT_GE(gif.delays[k], 2) << k;
    EXPECT_LE(gif.delays[k], 3) << k;
  }
  // Everything after the picture: the blank screen and 600 frames, each 1/70 s.
  EXPECT_EQ(std::accumulate(gif.delays.begin() + 1, gif.delays.end(), 0), std::lround(601 / 0.7));
}

TEST_F(Demo, RecordingThatCannotBeWrittenEndsTheRunWithTheReason) {
  // Each run would go on for hours: ending within the test's bound is ending at once.
  struct Case {
    const char* name;
    std::string target;
    std::function<void(const fs::path&)> before, during;
    std::string message;  // the start of the line on standard error
  };
  const std::string longName(252, 'n');
  const std::string growing(250, 'g');  // frame 10 is a 256-character name
  auto removeLater = [](const char* folder) {
    return [folder](const fs::path& d) {
      // Once the run has written a frame there, so that the folder goes
      // while frames are being written, not while the recording starts.
      waitFor([&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d / folder, ec))
          if (e.is_regular_file(ec) && e.file_size(ec) > 0) return true;
        return false;
      });
      // The program may add a frame while the folder goes: try until it is gone.
      std::error_code ec;
      for (int i = 0; i < 100 && fs::exists(d / folder); ++i) fs::remove_all(d / folder, ec);
    };
  };
  auto makeFolder = [](const char* folder) {
    return [folder](const fs::path& d) { fs::create_directories(d / folder); };
  };
  const Case cases[] = {
      {"name too long",
       longName + ".gif",
       {},
       {},
       "cannot record: \"" + longName + ".gif\": File name too long"},
      {"a folder named as the still PNG",
       "shot.png",
       makeFolder("shot.png"),
       {},
       "cannot record: \"shot.png\": Is a directory"},
      {"a folder named as the first frame",
       "f/%04d.png",
       makeFolder("f/0000.png"),
       {},
       "cannot record: \"f/0000.png\": Is a directory"},
      {"FIFO without a reader",
       "fifo.gif",
       [](const fs::path& d) { mkfifo((d / "fifo.gif").c_str(), 0600); },
       {},
       "cannot record: \"fifo.gif\": no reader"},
      {"full device",
       "full.gif",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / "full.gif"); },
       {},
       "recording failed: \"full.gif\": No space left on device"},
      {"reader goes away", "fifo.gif",
       [](const fs::path& d) { mkfifo((d / "fifo.gif").c_str(), 0600); },
       [](const fs::path& d) {
         std::ifstream in(d / "fifo.gif", std::ios::binary);
         char head[1000];
         in.read(head, sizeof head);
       },
       "recording failed: \"fifo.gif\": Broken pipe"},
      {"GIF's folder removed", "out/run.gif", makeFolder("out"), removeLater("out"),
       "recording failed: \"out/run.gif\": the file being written was removed"},
      {"PNG frames' folder removed", "out/%04d.png", makeFolder("out"), removeLater("out"),
       "recording failed: \"out/"},
      {"frame name grows too long",
       "out/" + growing + "%d.png",
       makeFolder("out"),
       {},
       "recording failed: \"out/" + growing + "10.png\": File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before(dir);
    const ProgramRun r =
        run({"--display", "none", "--fps", "70", "--frames", "1000000", "--record", c.target},
            {.whileRunning = [&](pid_t) {
              if (c.during) c.during(dir);
            }});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("rotozoom: " + c.message, 0), 0u) << r.err;
    for (const auto& name : otherFiles()) fs::remove_all(dir / name);
  }
}

TEST_F(Demo, HelpAndBadOptions) {
  ProgramRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: rotozoom"), std::string::npos);
  r = run({"--fps", "fast"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--fps"), std::string::npos);
  r = run({"--record", "frames/%s.png"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(Demo, UnwritableRecordingFailsTheRun) {
  const ProgramRun r = run({"--display", "none", "--frames", "3", "--record", "missing/%04d.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot record: \"missing/\": No such file or directory"), std::string::npos)
      << r.err;
}

// ---- A terminal that stops reading, and one that goes away ----

// The program on a pty of the test's own in 160 x 50 cells: the test is the
// terminal, and reads its output only when it chooses to.
class TerminalRun : public Demo {
 protected:
  int terminal = -1, program = -1;  // the pty's two sides
  termios before{};
  void SetUp() override {
    Demo::SetUp();
    const winsize size{50, 160, 0, 0};
    ASSERT_EQ(openpty(&terminal, &program, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(program, &before), 0);
  }
  // For a test of several runs: a new terminal of the same size where the
  // run before closed the program's side; whether there is one.
  bool terminalAgain() {
    if (program >= 0) return true;
    ::close(std::exchange(terminal, -1));
    const winsize size{50, 160, 0, 0};
    return openpty(&terminal, &program, nullptr, nullptr, &size) == 0;
  }
  void TearDown() override {
    if (program >= 0) ::close(program);
    if (terminal >= 0) ::close(terminal);
    Demo::TearDown();
  }
  Launch onTerminal(std::function<void(pid_t)> whileRunning) {
    return {.whileRunning = std::move(whileRunning),
            .terminal = program,
            .env = {"TERM=xterm-256color", "COLORTERM=truecolor"}};
  }
  // Reads what the program writes until `until` has come (true), or until it
  // ends or ten seconds pass (false).
  bool readUntil(std::string& seen, const std::string& until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(until) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd in{terminal, POLLIN, 0};
      if (poll(&in, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n <= 0) return false;  // the program's side closed: it ended
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads everything until the program's side closes (bounded).
  std::string readToEnd() {
    std::string seen;
    readUntil(seen, std::string(1, '\0') + "never");
    return seen;
  }
  int framesRecorded() const {
    int count = 0;
    for (auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
    return count;
  }
};

constexpr char kEnterScreen[] = "\x1b[?1049h";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// A recording that takes more than a second shows how far it has come on
// standard error while that is a terminal, on one line written over in place,
// cut short of the terminal's width (a wrapped line would stay on the
// screen), and taken away at the end; with standard error a file, nothing.
// The count is of frames already recorded: the picture's hold and the cleared
// screen before the first frame are PNG files of their own, but no frames of
// --frames, so at "frame K" K + 2 files are there. It ends at exactly the
// total, while the file is completed.
TEST_F(TerminalRun, ALongRecordingShowsItsProgressOnlyOnATerminal) {
  const std::string longName = std::string(170, 'n') + ".gif";
  const struct {
    std::string record, named;
  } kCases[] = {
      {"frames/%04d.png", "\"frames/%04d.png\""},
      {"-", "to standard output"},  // the shell sends standard output to run.gif
      {longName, "\"nnnnnnnnnn"},   // shortened in its middle to fit the row
  };
  constexpr int kFrames = 100, kColumns = 160;  // the width of the fixture's terminal
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record);
    fs::remove_all(dir / "frames");
    fs::create_directories(dir / "frames");
    const std::vector<std::string> args = {"--display", "none",     "--fps",
                                           "50",        "--frames", std::to_string(kFrames),
                                           "--record",  c.record};
    std::vector<std::string> command = args;
    std::string binary = ROTOZOOM_BINARY;
    if (c.record == "-") {
      command.insert(command.begin(), {"-c", "exec \"$0\" \"$@\" > run.gif", binary});
      binary = "/bin/sh";
    }
    ASSERT_TRUE(terminalAgain());
    std::string seen;
    std::vector<long> counts;
    const std::string lead = "\r\x1b[Krotozoom: recording " + c.named;
    // Each line once the next one's carriage return has come, at once: the
    // files only grow after it was written.
    std::size_t parsed = 0;
    auto takeLines = [&] {
      for (std::size_t end; (end = seen.find('\r', parsed + 1)) != std::string::npos;
           parsed = end) {
        const std::string line = seen.substr(parsed, end - parsed);
        const std::size_t frame = line.find(": frame ");
        if (!line.starts_with(lead) || frame == std::string::npos) continue;
        counts.push_back(std::atol(line.c_str() + frame + 8));
        if (!c.record.ends_with(".png")) continue;
        long files = 0;
        for (auto& e : fs::directory_iterator(dir / "frames")) files += e.is_regular_file();
        EXPECT_GE(files, counts.back() + 2) << line;
      }
    };
    const ProgramRun r = runProgram(binary, command, dir, onTerminal([&](pid_t) {
                                      ::close(std::exchange(program, -1));
                                      const auto deadline = std::chrono::steady_clock::now() +
                                                            std::chrono::seconds(30);
                                      while (std::chrono::steady_clock::now() < deadline) {
                                        pollfd in{terminal, POLLIN, 0};
                                        if (poll(&in, 1, 100) <= 0) continue;
                                        char buffer[4096];
                                        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
                                        if (n <= 0) break;  // the program's side closed: it ended
                                        seen.append(buffer, static_cast<std::size_t>(n));
                                        takeLines();
                                      }
                                    }));
    ASSERT_EQ(r.status, 0) << seen;
    ASSERT_FALSE(counts.empty()) << seen;
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << seen;
    EXPECT_EQ(counts.back(), kFrames) << seen;
    EXPECT_NE(seen.find(" of 100, completing the file\r\x1b[K"), std::string::npos) << seen;
    EXPECT_TRUE(seen.ends_with("\r\x1b[K")) << seen;
    EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
    for (std::size_t at = 0; (at = seen.find("\r\x1b[K", at)) != std::string::npos;) {
      at += 4;
      const std::size_t end = std::min(seen.find('\r', at), seen.size());
      EXPECT_LT(end - at, std::size_t{kColumns}) << seen.substr(at, end - at);
    }
    if (c.record != "-") continue;
    // With standard error a file: not a byte of it.
    const ProgramRun quiet = runProgram(binary, command, dir);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
}

// Whatever ends the run, a quit signal (completed, then ended by it) or one
// that ends the process at once (Ctrl-\), takes the progress line away: no
// half line is left before the shell's prompt.
TEST_F(TerminalRun, AProgressLineIsTakenAwayWhateverEndsTheRun) {
  for (const int sig : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_TRUE(terminalAgain());
    std::string seen;
    bool shown = false;
    const ProgramRun r =
        run({"--display", "none", "--fps", "50", "--frames", "1000000", "--record", "run.gif"},
            onTerminal([&](pid_t pid) {
              ::close(std::exchange(program, -1));
              shown = readUntil(seen, ": frame ");
              kill(pid, sig);
              seen += readToEnd();
            }));
    ASSERT_TRUE(shown) << seen;
    EXPECT_EQ(r.status, 128 + sig) << seen;
    EXPECT_TRUE(seen.ends_with("\r\x1b[K")) << seen;
    EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
  }
}

// A terminal that takes nothing more holds no frame back: the machine runs
// all its frames at its own pace while the terminal's first one waits, that
// one is cut short at the end, and what the terminal finds when it reads
// again is the rest of it and the way back to the shell's screen, not a
// queue of frames.
TEST_F(TerminalRun, TerminalThatStopsReadingDropsFramesAndIsPutBackWhenItReadsAgain) {
  constexpr int kFrames = 100;
  fs::create_directories(dir / "frames");
  std::string first, rest;
  bool enteredScreen = false;
  int recorded = 0;
  const ProgramRun r = runProgram(
      ROTOZOOM_BINARY,
      {"--display", "terminal", "--fps", "0", "--frames", std::to_string(kFrames), "--record",
       "frames/%04d.png"},
      dir, onTerminal([&](pid_t) {
        ::close(std::exchange(program, -1));  // the program's side closes when it ends
        enteredScreen = readUntil(first, kEnterScreen);
        // From now on nothing is read; the first screen alone fills the pty.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((recorded = framesRecorded()) < kFrames + 2 &&
               std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rest = readToEnd();
      }));
  ASSERT_TRUE(enteredScreen) << first;
  EXPECT_EQ(recorded, kFrames + 2);  // the picture, the blank screen and every frame
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(rest.ends_with(kLeaveScreen)) << rest.size() << " bytes after the stop";
  // Every frame queued would be megabytes; a cut frame is far less than one whole frame.
  EXPECT_LT(rest.size(), 256u * 1024);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// A terminal that goes away mid-frame, with no SIGHUP (the pty is not the
// program's controlling terminal, as when SIGHUP is ignored): the writer gives
// the frame up, and the run ends as a host that cannot go on does, status 1,
// its recording completed.
TEST_F(TerminalRun, TerminalThatGoesAwayMidFrameFailsTheRun) {
  std::string first;
  bool enteredScreen = false;
  const ProgramRun r =
      runProgram(ROTOZOOM_BINARY, {"--display", "terminal", "--record", "run.gif"}, dir,
                 onTerminal([&](pid_t) {
                   ::close(std::exchange(program, -1));
                   enteredScreen = readUntil(first, kEnterScreen);
                   // Mid-frame: a frame's first bytes wait unread (a frame
                   // is far more than this).
                   waitFor([&] {
                     int pending = 0;
                     return ioctl(terminal, FIONREAD, &pending) == 0 && pending >= 2048;
                   });
                   ::close(std::exchange(terminal, -1));  // the terminal is gone
                 }));
  ASSERT_TRUE(enteredScreen) << first;
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(readGif(dir / "run.gif").whole);
}

// ---- Mistakes, output that cannot be written, files that are not pictures ----

// Runs the program in `dir` through the shell, with `redirect` applied as a
// person would type it, bounded by a timeout (status 124 when it hangs).
ProgramRun shellRun(const fs::path& dir, const std::string& redirect,
                    std::vector<std::string> args) {
  const std::string script = "exec timeout -k 2 10 \"$0\" \"$@\" " + redirect;
  args.insert(args.begin(), {"-c", script, ROTOZOOM_BINARY});
  return runProgram("/bin/sh", std::move(args), dir);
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
    const ProgramRun r = run(c.args);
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
    const ProgramRun r = shellRun(dir, c.redirect, {c.option});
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
    const ProgramRun r = shellRun(dir, "", {"--display", "none", "--frames", "10"});
    EXPECT_EQ(r.status, 1) << (fifo ? "FIFO" : "device");
    EXPECT_EQ(r.err, "rotozoom: cannot load \"test.pcx\": not a regular file\n");
    fs::remove(dir / "test.pcx");
  }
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
    source.dac[k] = {static_cast<std::uint8_t>(k % 8 * 9),
                     static_cast<std::uint8_t>(k / 8 % 5 * 15),
                     static_cast<std::uint8_t>(k / 40 * 12 + 3)};
  for (int i = 0; i < 64000; ++i)
    source.pixels[i] = static_cast<std::uint8_t>(i % 320 / 16 + i / 320 / 20 * 20);
  std::string error;
  ASSERT_TRUE(
      writeIndexedPng((dir / "photo.png").string(), source.pixels.data(), source.dac, 1.0, error))
      << error;
  const std::string shipped = slurpFile(dir / "test.pcx");
  fs::create_directories(dir / "frames");

  const ProgramRun r = run({"--picture", "photo.png", "--display", "none", "--frames", "3",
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
  EXPECT_EQ(slurpFile(dir / "test.pcx"), shipped);  // the user's own test.pcx is left alone
  EXPECT_TRUE(tmpEmpty());
}

std::uint32_t pngCrc(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// The shipped picture offered through --picture reaches the program as it
// is: the same first frame, pixels and palette, as loading it directly.
TEST_F(PictureRun, TheShippedPictureThroughPictureShowsAsItDoesLoadedDirectly) {
  fs::create_directories(dir / "direct");
  fs::create_directories(dir / "offered");
  ASSERT_EQ(run({"--display", "none", "--frames", "1", "--record", "direct/%04d.png"}).status, 0);
  for (const char* fit : {"cover", "contain"}) {
    const ProgramRun r =
        run({"--picture", "test.pcx", "--fit", fit, "--monitor", "4:3", "--display", "none",
             "--frames", "1", "--record", "offered/%04d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture direct = readFrame(dir / "direct/0000.png");
    const Picture offered = readFrame(dir / "offered/0000.png");
    EXPECT_EQ(offered.pixels, direct.pixels) << fit;
    for (int k = 0; k < 256; ++k)
      ASSERT_TRUE(offered.dac[k].red == direct.dac[k].red &&
                  offered.dac[k].green == direct.dac[k].green &&
                  offered.dac[k].blue == direct.dac[k].blue)
          << fit << ": entry " << k;
  }
  EXPECT_TRUE(tmpEmpty());
}

// Our line is the only one: what libpng has to say (its errors, and its
// warnings about parts the picture does not need) goes into the reason or
// nowhere, never before it.
TEST_F(PictureRun, ABadPictureIsOneLineAndStatusOneBeforeAnythingIsShown) {
  std::ofstream(dir / "x.png") << "not a picture\n";
  Picture source;
  std::string error;
  ASSERT_TRUE(
      writeIndexedPng((dir / "good.png").string(), source.pixels.data(), source.dac, 1.0, error));
  const std::string good = slurpFile(dir / "good.png");
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("ten-bytes.png", good.substr(0, 10));
  write("header-only.png", good.substr(0, 33));
  std::string badCrc = good;
  badCrc[badCrc.find("IDAT") + 6] ^= 0x55;  // the compressed pixels no longer match their CRC
  write("bad-crc.png", badCrc);
  // A text chunk with a wrong CRC, which the picture does not need.
  std::string text = "tEXtComment\0hello";
  const std::uint32_t wrong = pngCrc(text) ^ 1;
  text = std::string("\0\0\0", 3) + static_cast<char>(text.size() - 4) + text +
         std::string{static_cast<char>(wrong >> 24), static_cast<char>(wrong >> 16),
                     static_cast<char>(wrong >> 8), static_cast<char>(wrong)};
  write("bad-text.png", good.substr(0, 33) + text + good.substr(33));

  for (const char* name :
       {"x.png", "missing.jpg", "ten-bytes.png", "header-only.png", "bad-crc.png"}) {
    // A window would fail differently here: the picture is looked at first.
    const ProgramRun r = run({"--picture", name, "--display", "window"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err.rfind("rotozoom: cannot show \"" + std::string(name) + "\": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const ProgramRun r = run({"--picture", "bad-text.png", "--display", "none", "--frames", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(tmpEmpty());
}

// A temporary folder where nothing can be made is named as TMPDIR.
TEST_F(PictureRun, ATemporaryFolderThatTakesNothingIsNamedAsTmpdir) {
  const ProgramRun r = run({"--picture", "test.pcx", "--display", "none", "--frames", "1"},
                           {.env = {"TMPDIR=/proc"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("rotozoom: cannot make a folder in TMPDIR=\"/proc\": ", 0), 0u) << r.err;
}

TEST_F(PictureRun, TheFolderGoesHoweverTheRunEnds) {
  Picture source;
  std::string error;
  ASSERT_TRUE(
      writeIndexedPng((dir / "photo.png").string(), source.pixels.data(), source.dac, 1.0, error));
  static int signal;
  struct Case {
    int sig, status;
  } const cases[] = {{SIGINT, 128 + SIGINT},
                     {SIGTERM, 128 + SIGTERM},
                     {SIGHUP, 128 + SIGHUP},
                     {SIGUSR1, 128 + SIGUSR1}};
  for (const Case& c : cases) {
    signal = c.sig;
    const ProgramRun r =
        run({"--picture", "photo.png", "--display", "none"}, {.whileRunning = [](pid_t pid) {
              waitForFolder();
              kill(pid, signal);
            }});
    EXPECT_EQ(r.status, c.status) << strsignal(c.sig) << ": " << r.err;
    EXPECT_TRUE(tmpEmpty()) << strsignal(c.sig);
  }
  // An error exit after the folder was made: there is no terminal to show it in.
  const ProgramRun r = run({"--picture", "photo.png", "--display", "terminal", "--frames", "3"});
  EXPECT_EQ(r.status, 1) << r.err;  // standard output is no terminal
  EXPECT_TRUE(tmpEmpty());
}

// 8000 x 8000 pixels of two gradients, every pixel of them averaged into the
// screen, as a run-length coded TGA of a few megabytes.
void writeLargeTga(const fs::path& file) {
  constexpr int kSide = 8000;
  std::vector<std::uint8_t> f = {
      0,          0,  10,  0, 0, 0, 0, 0, 0, 0, 0, 0, kSide & 0xFF, kSide >> 8, kSide & 0xFF,
      kSide >> 8, 24, 0x20};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide;) {
      const int red = x * 255 / (kSide - 1);
      int run = 1;
      while (x + run < kSide && run < 128 && (x + run) * 255 / (kSide - 1) == red) ++run;
      f.insert(f.end(),
               {static_cast<std::uint8_t>(0x80 | (run - 1)), 96,
                static_cast<std::uint8_t>(y * 255 / (kSide - 1)), static_cast<std::uint8_t>(red)});
      x += run;
    }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
}

// The bytes a process has read so far, files and pipes alike.
long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string line;
  while (std::getline(io, line))
    if (line.rfind("rchar:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The signal is not held off until the conversion is done: the run ends by
// it at once, before anything is recorded or a private folder is made.
TEST_F(PictureRun, CtrlCOrSigtermDuringTheConversionEndsTheRunAtOnce) {
  writeLargeTga(dir / "large.tga");
  static int signal;
  static long fileBytes;
  fileBytes = static_cast<long>(fs::file_size(dir / "large.tga"));
  for (const int sig : {SIGINT, SIGTERM}) {
    signal = sig;
    const ProgramRun r =
        run({"--picture", "large.tga", "--display", "none", "--frames", "5", "--record", "run.gif"},
            {.whileRunning = [](pid_t pid) {
              // A coded TGA is read through once for where its rows start,
              // then row by row: past one reading, its pixels are being decoded.
              for (int i = 0; i < 5000 && bytesRead(pid) < fileBytes + (1 << 20); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              kill(pid, signal);
            }});
    EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "run.gif")) << strsignal(sig);
    EXPECT_TRUE(tmpEmpty()) << strsignal(sig);
  }
}

}  // namespace
