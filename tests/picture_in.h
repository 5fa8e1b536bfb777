// The test.pcx a test copied into its folder, loaded by the routine set as
// the program loads it: by its short name, since the loader refuses names of
// more than 68 characters and a clone's absolute paths can be longer.
#pragma once

#include <cstdint>
#include <filesystem>

#include "gfx/gfx.h"

// gfxLoadPCX("test.pcx", nullptr, pal) in `folder`; the current folder is
// given back.
inline std::uint8_t* loadTestPcxIn(const std::filesystem::path& folder, std::uint8_t* pal) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::uint8_t* picture = gfxLoadPCX("test.pcx", nullptr, pal);
  std::filesystem::current_path(cwd);
  return picture;
}
