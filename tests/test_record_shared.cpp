// The formats for sharing, read back with their own decoders: the writers fed
// screens directly, and the real program's scripted runs against the frames
// the same run records as PNG files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "oracle/recording_decode.h"
#include "program_run.h"
#include "record/mp4.h"
#include "record/png.h"
#include "record/webp.h"

namespace fs = std::filesystem;

namespace {

constexpr double kHold = 2.0;  // the scripted keyboard's wait at the picture
constexpr double kFrame = 1 / 70.0;

struct MemoryOutput : RecordOutput {
  std::vector<std::uint8_t> bytes;
  bool append(const void* data, std::size_t size) override {
    const auto* b = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
    return true;
  }
  bool patch(std::uint64_t offset, const void* data, std::size_t size) override {
    std::memcpy(bytes.data() + offset, data, size);
    return true;
  }
};

struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kVgaScreenBytes);
  VgaDacEntry dac[256]{};
};

// The machine's frames of a scripted run: the screen from each time on.
struct Shown {
  Screen screen;
  double at;
};

// The decoded frame on show at `t` seconds.
const recording::Frame& frameAt(const std::vector<recording::Frame>& frames, double t) {
  std::size_t k = 0;
  while (k + 1 < frames.size() && frames[k + 1].start <= t + 1e-9) ++k;
  return frames[k];
}

TEST(WebpWriter, DecodesToEveryScreenAtItsTimeChangedRectanglesAndColoursIncluded) {
  // A gradient; then one pixel changes at an odd corner (the rectangle's
  // corner moves to even coordinates); then only the DAC changes; then a
  // screen 5 ms later (dropped: browsers slow such frames down); then the
  // same screen as before it (no frame of its own); then a long hold.
  Screen s;
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<std::uint8_t>(i % 251);
  for (int i = 0; i < 256; ++i) s.dac[i] = {static_cast<std::uint8_t>(i & 63), 7, 63};
  std::vector<Shown> shown;
  shown.push_back({s, 10.0});
  s.pixels[13 * kVgaWidth + 77] = 255;
  shown.push_back({s, 10.0 + kFrame});
  s.dac[3] = {1, 2, 3};
  shown.push_back({s, 10.0 + 2 * kFrame});
  Screen fast = s;
  fast.pixels[0] = 9;
  shown.push_back({fast, 10.0 + 2 * kFrame + 0.005});
  shown.push_back({s, 10.0 + 3 * kFrame});
  s.pixels[63999] = 1;
  shown.push_back({s, 10.0 + 5 * kFrame});
  const double end = 10.0 + 5 * kFrame + 300;  // five minutes on the last screen

  MemoryOutput out;
  std::string error;
  auto webp = webpAnimationCreate(out, error);
  ASSERT_TRUE(webp) << error;
  for (const Shown& f : shown)
    ASSERT_TRUE(webp->add(f.screen.pixels.data(), f.screen.dac, f.at, error)) << error;
  ASSERT_TRUE(webp->finish(end, error)) << error;
  EXPECT_EQ(webp->framesWritten(), 4);

  const fs::path file =
      fs::temp_directory_path() / ("rz-webp-" + std::to_string(getpid()) + ".webp");
  {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
  }
  recording::Webp decoded;
  ASSERT_TRUE(recording::decodeWebp(file.string(), decoded, error)) << error;
  fs::remove(file);
  EXPECT_EQ(decoded.width, 320);
  EXPECT_EQ(decoded.height, 200);
  EXPECT_EQ(decoded.loops, 0);
  ASSERT_EQ(decoded.frames.size(), 4u);
  const double starts[] = {0, 14 / 1000.0, 29 / 1000.0, 71 / 1000.0};  // rounded milliseconds
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(decoded.frames[k].start, starts[k]) << k;
  EXPECT_NEAR(decoded.frames[3].start + decoded.frames[3].duration, end - 10.0, 0.001);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i == 3) continue;  // the dropped one
    const double t = shown[i].at - 10.0 + 0.001;
    EXPECT_TRUE(frameAt(decoded.frames, t).rgb ==
                recording::screenRgb(shown[i].screen.pixels.data(), shown[i].screen.dac))
        << "screen " << i;
  }
}

TEST(WebpWriter, AnOutputThatFailsEndsTheAnimationAtThatFrame) {
  struct Failing : MemoryOutput {
    std::size_t room;
    explicit Failing(std::size_t r) : room(r) {}
    bool append(const void* data, std::size_t size) override {
      if (bytes.size() + size > room) return false;
      return MemoryOutput::append(data, size);
    }
  } out(100);
  std::string error;
  auto webp = webpAnimationCreate(out, error);
  ASSERT_TRUE(webp) << error;
  Screen s;
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<std::uint8_t>(i * 13);
  for (int i = 0; i < 256; ++i) s.dac[i] = {static_cast<std::uint8_t>(i & 63), 0, 0};
  EXPECT_TRUE(webp->add(s.pixels.data(), s.dac, 0, error));  // the header fits, the frame waits
  s.pixels[0] ^= 1;
  EXPECT_FALSE(webp->add(s.pixels.data(), s.dac, kFrame, error));
  EXPECT_FALSE(webp->add(s.pixels.data(), s.dac, 2 * kFrame, error)) << "it stays failed";
  EXPECT_FALSE(webp->finish(3 * kFrame, error));
}

// The real program's scripted runs.
class SharedRun : public ShippedPictureFolder {
 protected:
  void SetUp() override {
    ShippedPictureFolder::SetUp();
    fs::create_directories(dir / "frames");
  }
  ProgramRun run(std::vector<std::string> args) {
    return runProgram(ROTOZOOM_BINARY, std::move(args), dir);
  }
  ProgramRun record(int frames, const std::string& target, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--display", "none", "--frames", std::to_string(frames),
                                     "--record",  target};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  // The run's frames as the PNG recorder keeps them, each with its time.
  std::vector<Shown> machineFrames(int frames) {
    EXPECT_EQ(record(frames, "frames/%04d.png").status, 0);
    std::vector<Shown> shown;
    for (int i = 0;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.png", i);
      if (!fs::exists(dir / "frames" / name)) break;
      Shown f;
      std::string error;
      EXPECT_TRUE(readIndexedPng((dir / "frames" / name).string(), f.screen.pixels.data(),
                                 f.screen.dac, error))
          << error;
      // The picture, the blank screen after the key, then a frame each 1/70 s.
      f.at = i == 0 ? 0 : kHold + (i - 1) * kFrame;
      shown.push_back(std::move(f));
    }
    return shown;
  }
};

TEST_F(SharedRun, WebpHoldsEveryFrameExactlyAtItsTime) {
  const std::vector<Shown> shown = machineFrames(40);
  ASSERT_EQ(shown.size(), 42u);  // the picture, the blank screen, 40 frames
  const ProgramRun r = record(40, "run.webp");
  ASSERT_EQ(r.status, 0) << r.err;
  recording::Webp webp;
  std::string error;
  ASSERT_TRUE(recording::decodeWebp((dir / "run.webp").string(), webp, error)) << error;
  // Each frame of the machine's is one of the animation's, from its time to
  // the rounded millisecond; the last stays one frame.
  ASSERT_EQ(webp.frames.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NEAR(webp.frames[i].start, shown[i].at, 0.0005) << i;
    EXPECT_TRUE(webp.frames[i].rgb ==
                recording::screenRgb(shown[i].screen.pixels.data(), shown[i].screen.dac))
        << "frame " << i;
  }
  EXPECT_NEAR(webp.frames.back().start + webp.frames.back().duration, shown.back().at + kFrame,
              0.0005);
}

TEST_F(SharedRun, Mp4HasEveryFrameAtItsTimeAt40DbOrMoreInAHighProfileStreamIndexedFirst) {
  const std::vector<Shown> shown = machineFrames(40);
  const struct {
    const char* monitor;
    AVRational sampleAspect;  // the monitor's shape of a pixel, as the window shows it
  } cases[] = {{"vga", {1, 1}}, {"4:3", {5, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.monitor);
    const ProgramRun r = record(40, "run.mp4", {"--monitor", c.monitor});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    recording::Mp4 mp4;
    std::string error;
    ASSERT_TRUE(recording::decodeMp4((dir / "run.mp4").string(), mp4, error)) << error;
    EXPECT_EQ(mp4.width, 640);
    EXPECT_EQ(mp4.height, 400);
    EXPECT_EQ(mp4.profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(mp4.level, 31);  // 70 frames a second of 1000 macroblocks
    EXPECT_EQ(mp4.format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(mp4.sampleAspect.num, c.sampleAspect.num);
    EXPECT_EQ(mp4.sampleAspect.den, c.sampleAspect.den);
    EXPECT_EQ(mp4.colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(mp4.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(mp4.boxes.rfind("ftyp moov", 0), 0u) << mp4.boxes;  // +faststart
    EXPECT_NE(mp4.boxes.find("mdat"), std::string::npos) << mp4.boxes;
    ASSERT_EQ(mp4.frames.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_NEAR(mp4.frames[i].start, shown[i].at, 1e-4) << i;
      const double db = recording::psnr(
          mp4.frames[i].rgb,
          recording::screenRgb(shown[i].screen.pixels.data(), shown[i].screen.dac, kMp4Scale));
      EXPECT_GE(db, 40) << "frame " << i;
    }
    EXPECT_NEAR(mp4.duration, shown.back().at + kFrame, 1e-4) << "the last frame stays one frame";
  }
}

TEST_F(SharedRun, TwoRunsOfOneCommandGiveTheSameBytes) {
  for (const char* ext : {"webp", "mp4"}) {
    SCOPED_TRACE(ext);
    const std::string one = std::string("one.") + ext, two = std::string("two.") + ext;
    ASSERT_EQ(record(60, one, {"--fps", "0"}).status, 0);
    ASSERT_EQ(record(60, two, {"--fps", "0"}).status, 0);
    const std::string a = slurpFile(dir / one), b = slurpFile(dir / two);
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << one << " and " << two << " differ";
  }
}

TEST_F(SharedRun, TargetsThatCannotTakeTheFormatAreRefusedAtStartAndTheOldFileStays) {
  ASSERT_EQ(mkfifo((dir / "fifo.webp").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.mp4").c_str(), 0600), 0);
  std::ofstream(dir / "old.mp4") << "an earlier recording";
  const struct {
    std::string target;
    int status;
    std::string message;
  } cases[] = {
      {"fifo.webp", 1,
       "rotozoom: cannot record: \"fifo.webp\": a WebP is completed at its end, so it goes only "
       "into a regular file\n"},
      {"fifo.mp4", 1,
       "rotozoom: cannot record: \"fifo.mp4\": an MP4 is completed at its end, so it goes only "
       "into a regular file\n"},
      {"missing/run.webp", 1,
       "rotozoom: cannot record: \"missing/run.webp\": No such file or directory\n"},
      {"frames/%04d.mp4", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const ProgramRun r = record(100000000, c.target);
    EXPECT_EQ(r.status, c.status);
    if (!c.message.empty()) {
      EXPECT_EQ(r.err, c.message);
    }
  }
  // A run that fails before it ends (a signal ends it ordinarily: here a
  // picture that cannot be loaded) leaves the old file as it was.
  std::ofstream(dir / "test.pcx") << "PCX";
  EXPECT_EQ(record(10, "old.mp4").status, 1);
  EXPECT_TRUE(slurpFile(dir / "old.mp4") == "an earlier recording");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".rotozoom-")) left.push_back(e.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
