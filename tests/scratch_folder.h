// A fixture for tests whose files go by short names: a private folder made
// the current folder for each test (a clone's absolute paths may be longer
// than a loader takes), and removed with what it holds afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class InScratchFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir, cwd;
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "rz-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
  }
};
