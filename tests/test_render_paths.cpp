// The renderer against the plain oracle for all 256 x 128 (angle, scale)
// pairs: as the program calls it (the fastest path this CPU runs), and every
// path forced one by one. One test per angle, so that CTest spreads them
// over the cores.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/rotate_paths.h"
#include "oracle/reference.h"

namespace {

using RotatePath = void (*)(const std::uint8_t*, std::uint8_t*, std::int16_t, std::int16_t);

struct Path {
  const char* name;
  RotatePath render;
};

std::vector<Path> pathsOfThisCpu() {
  std::vector<Path> paths{{"the program's", gfxRotateFullScreenImage},
                          {"plain", rotatePlain},
                          {"portable", rotatePortable}};
#ifdef ROTATE_HAS_AVX2_PATH
  if (rotateAvx2Supported()) paths.push_back({"avx2", rotateAvx2});
#endif
  return paths;
}

// A picture whose last byte sits right before an inaccessible page, so that a
// path reading past the end of the picture faults instead of passing.
class GuardedPicture {
 public:
  GuardedPicture() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataBytes = (64000 + page - 1) / page * page;
    size_ = dataBytes + page;
    void* block = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(block);
    if (mprotect(base_ + dataBytes, page, PROT_NONE) != 0) return;
    data_ = base_ + dataBytes - 64000;
  }
  ~GuardedPicture() {
    if (base_) munmap(base_, size_);
  }
  GuardedPicture(const GuardedPicture&) = delete;
  GuardedPicture& operator=(const GuardedPicture&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class RenderPaths : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { gfxInitTables(); }
};

TEST_P(RenderPaths, EveryPathMatchesTheReferenceAndKeepsTheCentreAtEveryScale) {
  const auto angle = static_cast<std::int16_t>(GetParam());
  GuardedPicture source;
  ASSERT_NE(source.data(), nullptr);
  std::mt19937 rng(1000 + angle);
  for (int i = 0; i < 64000; ++i) source.data()[i] = static_cast<std::uint8_t>(rng());
  // A random destination, so that a pixel written outside the window cannot
  // come out equal by chance.
  std::vector<std::uint8_t> before(64000);
  for (auto& p : before) p = static_cast<std::uint8_t>(rng());

  const auto paths = pathsOfThisCpu();
  std::vector<std::uint8_t> expected(64000), actual(64000);
  for (std::int16_t scale = 0; scale < 128; ++scale) {
    expected = before;
    referenceRotate(source.data(), expected.data(), angle, scale);
    for (const Path& path : paths) {
      actual = before;
      path.render(source.data(), actual.data(), angle, scale);
      ASSERT_EQ(std::memcmp(expected.data(), actual.data(), 64000), 0)
          << path.name << " path, angle " << angle << " scale " << scale;
      ASSERT_EQ(actual[100 * 320 + 160], source.data()[100 * 320 + 160])
          << path.name << " path, the centre, angle " << angle << " scale " << scale;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Angle, RenderPaths, ::testing::Range(0, 256));

}  // namespace
