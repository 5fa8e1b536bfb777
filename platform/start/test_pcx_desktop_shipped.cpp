// The shipped picture, found from the running program, and the hint after a missing test.pcx.
#include "test_pcx_desktop_shipped.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Where the installed package keeps the picture, for a program built against
// it outside this tree: find_package(Rotozoom) compiles it into the program.
// Null in the programs built here, which have no such source.
extern "C" __attribute__((weak)) const char* const rotozoomPackagePicture;

namespace {

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::string testPcxShipped() {
  const fs::path datadir = ROTOZOOM_INSTALL_DATADIR;
  std::string bindir = fs::path(ROTOZOOM_INSTALL_BINDIR).lexically_normal().string();
  if (bindir.ends_with('/')) bindir.pop_back();
  std::error_code ec;
  const std::string folder = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
  // The prefix is what is left of the program's folder without its bin/.
  if (!ec && datadir.is_relative() && !bindir.empty() && bindir.front() != '/' &&
      folder.ends_with("/" + bindir)) {
    const std::string prefix = folder.substr(0, folder.size() - bindir.size() - 1);
    const fs::path beside = fs::path(prefix.empty() ? "/" : prefix) / datadir / "rotozoom/test.pcx";
    if (isFile(beside)) return beside.string();
  }
  // A program still in the build tree shows the picture of the source it was built from.
  const std::string built = fs::path(ROTOZOOM_BUILD_TREE).lexically_normal().string();
  if (!ec && !built.empty() &&
      (folder + "/").starts_with(built.ends_with('/') ? built : built + "/") &&
      isFile(ROTOZOOM_SOURCE_PICTURE))
    return ROTOZOOM_SOURCE_PICTURE;
  if (&rotozoomPackagePicture != nullptr && rotozoomPackagePicture &&
      isFile(rotozoomPackagePicture))
    return rotozoomPackagePicture;
  const fs::path configured = fs::path(ROTOZOOM_INSTALL_FULL_DATADIR) / "rotozoom/test.pcx";
  return isFile(configured) ? configured.string() : std::string();
}

std::string testPcxMissingHint(const std::string& shipped, bool picturesConverted) {
  if (!picturesConverted)
    return shipped.empty()
               ? "run it in a folder that holds a test.pcx"
               : "run it in a folder that holds a test.pcx, such as a copy of " + shipped;
  std::string hint = "show a picture with --picture FILE";
  if (!shipped.empty()) hint += ", the shipped one with --picture " + shipped;
  return hint;
}
