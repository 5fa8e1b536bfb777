// The routine set's tables: telling rows of sine and cosine, their bounds,
// the zoom's and the rows' ends, and a second call that changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/gfx.h"

namespace {

class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfxInitTables(); }
};

// For index 1 the cosine is 1023.69 before conversion: truncation gives 1023, rounding 1024. For
// index 128 the sine of 3.14 gives 1.63, kept as 1, where an exact pi would give 0.
struct Row {
  int i;
  std::int32_t cos, sin;
};

// Rows that tell truncation from rounding and 6.28/256 from 2 pi / 256.
constexpr Row kTellingRows[] = {
    {0, 1024, 0},     {1, 1023, 25},    {2, 1022, 50},    {32, 724, 723},    {64, 0, 1023},
    {65, -24, 1023},  {96, -723, 724},  {128, -1023, 1},  {160, -725, -722}, {192, -2, -1023},
    {224, 722, -726}, {244, 978, -300}, {255, 1023, -28},
};

TEST_F(Tables, TellingRowsOfSineAndCosine) {
  for (const Row& r : kTellingRows) {
    EXPECT_EQ(cosTab[r.i], r.cos) << "cosTab[" << r.i << "]";
    EXPECT_EQ(sinTab[r.i], r.sin) << "sinTab[" << r.i << "]";
  }
}

TEST_F(Tables, OnlyIndexZeroReachesOneAndNothingFallsBelowMinusOne) {
  EXPECT_EQ(std::count(cosTab, cosTab + 256, 1024), 1);
  EXPECT_EQ(*std::max_element(sinTab, sinTab + 256), 1023);
  EXPECT_EQ(*std::min_element(sinTab, sinTab + 256), -1023);
  EXPECT_EQ(*std::min_element(cosTab, cosTab + 256), -1023);
}

TEST_F(Tables, ScaleAndRowEnds) {
  EXPECT_EQ(scaleTab[0], 16);
  EXPECT_EQ(scaleTab[63], 1024);
  EXPECT_EQ(scaleTab[127], 2048);
  for (int z = 0; z < 128; ++z) ASSERT_EQ(scaleTab[z], 16 * (z + 1)) << z;
  EXPECT_EQ(yTab[0], 0);
  EXPECT_EQ(yTab[102], 32640);
  EXPECT_EQ(yTab[103], 32960);  // past 32767: only an unsigned reader gets it right
  EXPECT_EQ(yTab[199], 63680);
}

// The fixture has already filled the tables, so the copies hold a finished set. The byte counts
// come from the local arrays, which must therefore match the tables in element type and length.
TEST_F(Tables, SecondCallChangesNothing) {
  std::int32_t s[256], c[256], z[128];
  std::uint16_t y[200];
  std::memcpy(s, sinTab, sizeof s);
  std::memcpy(c, cosTab, sizeof c);
  std::memcpy(z, scaleTab, sizeof z);
  std::memcpy(y, yTab, sizeof y);
  gfxInitTables();
  EXPECT_EQ(std::memcmp(s, sinTab, sizeof s), 0);
  EXPECT_EQ(std::memcmp(c, cosTab, sizeof c), 0);
  EXPECT_EQ(std::memcmp(z, scaleTab, sizeof z), 0);
  EXPECT_EQ(std::memcmp(y, yTab, sizeof y), 0);
}

}  // namespace
