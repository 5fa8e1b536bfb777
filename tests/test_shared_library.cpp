// The loader of the libraries opened on first use: its reasons name the
// library (and the function), a library on ROTOZOOM_HIDE_LIBRARIES' list
// counts as missing and no other does, and a part's table from its list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/shared_library.h"

namespace {

// The C library: there on every machine the tests run on.
constexpr const char* kLibc = "libc.so.6";

#define TEST_LIBC_FUNCTIONS(X) X(strlen) X(atoi)
struct LibcFunctions {
  TEST_LIBC_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};
ROTOZOOM_DEFINE_SHARED_LIBRARY(LibcFunctions, TEST_LIBC_FUNCTIONS, kLibc, libcLoad, libc)

// Sets ROTOZOOM_HIDE_LIBRARIES for one test, and clears it after.
struct Hidden {
  explicit Hidden(const char* list) { setenv("ROTOZOOM_HIDE_LIBRARIES", list, 1); }
  ~Hidden() { unsetenv("ROTOZOOM_HIDE_LIBRARIES"); }
};

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedInTheReason) {
  SharedLibrary absent;
  std::string error;
  EXPECT_FALSE(absent.open("librotozoom-absent.so.0", error));
  // The loader's own words follow, without the name said twice.
  const std::string prefix = "cannot load librotozoom-absent.so.0: ";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size()) << error;
  EXPECT_EQ(error.find("absent", prefix.size()), std::string::npos) << error;

  SharedLibrary c;
  ASSERT_TRUE(c.open(kLibc, error)) << error;
  void (*missing)() = nullptr;
  EXPECT_FALSE(c.take(missing, "rotozoom_no_such_function", error));
  EXPECT_EQ(error, "libc.so.6 has no function rotozoom_no_such_function (too old a version?)");
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(c.take(length, "strlen", error));
  EXPECT_EQ(length("four"), 4u);
}

TEST(SharedLibrary, OnlyTheNamesListedToHideAreMissing) {
  const struct {
    const char* list;
    bool hidden;
  } cases[] = {
      {"libc.so.6", true},   {"other.so.1,libc.so.6", true}, {"libc.so.6,other.so.1", true},
      {"libc.so", false},    {"libc.so.6.1", false},         {"", false},
      {",libc.so.6,", true}, {"xlibc.so.6", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Hidden hide(c.list);
    SharedLibrary library;
    std::string error;
    EXPECT_EQ(library.open(kLibc, error), !c.hidden);
    if (c.hidden) {
      EXPECT_EQ(error, "cannot load libc.so.6: hidden by ROTOZOOM_HIDE_LIBRARIES");
    }
  }
}

TEST(SharedLibrary, APartsTableIsFilledFromItsList) {
  std::string error;
  ASSERT_TRUE(libcLoad(error)) << error;
  EXPECT_EQ(libc().strlen("seven"), 5u);
  EXPECT_EQ(libc().atoi("42"), 42);
}

}  // namespace
