// The reason a build gives for a part it was configured without.
#include "base/unavailable.h"

#include <string_view>

namespace {

// The parts this build was configured with turned off, each between spaces
// (" PNG SDL2 "), as CMake wrote them.
constexpr std::string_view kLeftOut = ROTOZOOM_LEFT_OUT;

}  // namespace

std::string notBuiltReason(const char* what, const char* library, const char* option) {
  std::string needle = " ";
  if (option != nullptr) needle.append(option).push_back(' ');
  const bool leftOut = option != nullptr && kLeftOut.find(needle) != std::string_view::npos;
  // "FFmpeg's libavcodec and libavformat were ..."; "libpng, libjpeg or giflib was ...".
  const bool several = std::string_view(library).find(" and ") != std::string_view::npos;
  std::string reason =
      std::string("this build ") + what + ": " + library + (several ? " were " : " was ");
  if (!leftOut) return reason + "not found when it was configured";
  return reason + "left out when it was configured (-DROTOZOOM_WITH_" + option + "=OFF)";
}
