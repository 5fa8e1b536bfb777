// Stands in for the MP4 writer in a build without FFmpeg's libraries: the
// recorder refuses a .mp4 recording at start, saying why.
#include "record/mp4.h"

namespace {

constexpr const char* kNoFfmpeg =
    "this build records no MP4: FFmpeg's libavcodec and libavformat were not found when it was "
    "configured";

}  // namespace

bool mp4Available(std::string& why) {
  why = kNoFfmpeg;
  return false;
}

std::unique_ptr<Mp4Video> mp4VideoCreate(const std::string&, const Mp4Settings&,
                                         std::string& error) {
  error = kNoFfmpeg;
  return nullptr;
}
