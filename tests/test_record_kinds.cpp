// Each kind of recording in any build: it opens where the build has its
// library, and where it has not it is refused at once, saying why, with
// nothing left on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "record/png.h"
#include "record/recorder.h"

namespace fs = std::filesystem;

namespace {

TEST(RecordKinds, OpenWithTheirLibraryAndAreRefusedWithoutIt) {
  const fs::path dir = fs::temp_directory_path() / ("rz-kinds-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const struct {
    const char* name;
    bool built;
    const char* refusal;
  } cases[] = {
      {"run.gif", ROTOZOOM_HAVE_GIF,
       "this build records no GIF: giflib was not found when it was configured"},
      {"%04d.png", ROTOZOOM_HAVE_PNG,
       "this build records no PNG: libpng was not found when it was configured"},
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
      EXPECT_EQ(error, c.refusal);
    }
    recorder.reset();
    EXPECT_TRUE(fs::is_empty(dir)) << "a recording without a frame leaves nothing";
  }
  EXPECT_EQ(pngSupported(), ROTOZOOM_HAVE_PNG);
  fs::remove_all(dir);
}

}  // namespace
