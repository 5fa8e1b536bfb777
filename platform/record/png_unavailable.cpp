// Stands in for the PNG writer and reader in a build without libpng: the
// recorder refuses PNG frames at start and F12 says why it saves nothing.
#include "base/quoted_name.h"
#include "base/unavailable.h"
#include "record/png.h"

namespace {

bool refuse(const std::string& path, std::string& error) {
  error = quotedName(path) + ": " + notBuiltReason("writes no PNG", "libpng", "PNG");
  return false;
}

}  // namespace

bool pngSupported() {
  return false;
}

bool writeIndexedPng(const std::string& path, const std::uint8_t*, const VgaDacEntry*, double,
                     std::string& error, int) {
  return refuse(path, error);
}

bool writeIndexedPng(std::FILE*, const std::string& path, const std::uint8_t*, const VgaDacEntry*,
                     double, std::string& error, int) {
  return refuse(path, error);
}

bool readIndexedPng(const std::string& path, std::uint8_t*, VgaDacEntry*, std::string& error) {
  return refuse(path, error);
}
