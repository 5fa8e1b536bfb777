// Scratch files for the loader's tests: a private folder per test, and PCX
// files put together byte by byte.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/pcxwrite.h"

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcxtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string p = path(name);
    pcxWriteFile(p.c_str(), bytes);
    return p;
  }

 private:
  std::filesystem::path dir_;
};

// A standard header followed by `coded`, then `tail` (a marker and trailer, or nothing).
inline Bytes pcxFile(const Bytes& coded, const Bytes& tail = {}) {
  Bytes file = pcxStandardHeader();
  file.insert(file.end(), coded.begin(), coded.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// The marker byte 12 and a trailer of 768 bytes, all of value `value`.
inline Bytes pcxTrailer(std::uint8_t value) {
  Bytes tail(769, value);
  tail[0] = 12;
  return tail;
}
