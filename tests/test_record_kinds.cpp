// Each kind of recording in any build: it opens where the build has its
// library, and where it has not it is refused at once, saying why, with
// nothing left on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "record/mp4.h"
#include "record/png.h"
#include "record/recorder.h"
#include "record/webp.h"

namespace fs = std::filesystem;

namespace {

TEST(RecordKinds, OpenWithTheirLibraryAndAreRefusedWithoutIt) {
  const fs::path dir = fs::temp_directory_path() / ("rz-kinds-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const struct {
    const char* name;
    bool built;
    const char* refusal;  // how the reason starts
  } cases[] = {
      {"run.gif", ROTOZOOM_HAVE_GIF, "this build records no GIF: giflib was "},
      {"%04d.png", ROTOZOOM_HAVE_PNG, "this build records no PNG: libpng was "},
      {"run.webp", ROTOZOOM_HAVE_WEBP, "this build records no WebP: libwebp was "},
      {"run.mp4", ROTOZOOM_HAVE_MP4,
       "this build records no MP4: FFmpeg's libavcodec and libavformat were "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto recorder = Recorder::open((dir / c.name).string(), error);
    if (c.built) {
      ASSERT_TRUE(recorder) << error;
      EXPECT_TRUE(recorder->finish(0, error)) << error;
    } else {
      EXPECT_FALSE(recorder);
      // The reason goes on "not found" or "left out" as the build was configured.
      EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
    }
    recorder.reset();
    EXPECT_TRUE(fs::is_empty(dir)) << "a recording without a frame leaves nothing";
  }
  EXPECT_EQ(pngSupported(), ROTOZOOM_HAVE_PNG);
  EXPECT_EQ(webpSupported(), ROTOZOOM_HAVE_WEBP);
  fs::remove_all(dir);
}

TEST(RecordKinds, WebpDurationsKeepEveryFrameAt70AndDropEvenlyAboveWhatBrowsersShow) {
  // Durations of a run at `fps` for `frames` frames, the last one's included.
  auto durations = [](double fps, int frames) {
    WebpTimeline t;
    std::vector<long> d;
    for (int i = 0; i < frames; ++i) {
      long previous;
      if (t.offer(i / fps, previous) && previous >= 0) d.push_back(previous);
    }
    d.push_back(t.finalDuration(frames / fps));
    return d;
  };
  const struct {
    double fps;
    int frames;
    std::size_t kept;
    long total;  // ms: the run's length, to the millisecond
  } cases[] = {{70, 700, 700, 10000},
               {90, 90, 90, 1000},
               {100, 100, 50, 1000},
               // the last frame 10 ms before the end: it stays the shortest time a browser shows
               {1000, 1000, 91, 1001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    const auto d = durations(c.fps, c.frames);
    EXPECT_EQ(d.size(), c.kept);
    EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0L), c.total);
    for (long ms : d) EXPECT_GE(ms, kWebpMinFrameMs);
  }
}

TEST(RecordKinds, Mp4LevelIsTheLowestThatHoldsTheFrameAndItsRate) {
  const struct {
    int width, height, fps, level;
  } cases[] = {{1280, 800, 70, 42},  {1280, 800, 60, 40},  {1280, 800, 130, 42},
               {1280, 800, 131, 50}, {1280, 800, 245, 51}, {1280, 800, 518, 52},
               {1280, 800, 519, 0},  {640, 400, 70, 31},   {7680, 4320, 30, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(mp4Level(c.width, c.height, c.fps), c.level)
        << c.width << " x " << c.height << " at " << c.fps;
}

}  // namespace
