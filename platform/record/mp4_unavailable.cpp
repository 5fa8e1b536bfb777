// Stands in for the MP4 writer in a build without FFmpeg's libraries: the
// recorder refuses a .mp4 recording at start, saying why.
#include "base/unavailable.h"
#include "record/mp4.h"

namespace {

std::string noFfmpeg() {
  return notBuiltReason("records no MP4", "FFmpeg's libavcodec and libavformat", "MP4");
}

}  // namespace

bool mp4Available(std::string& why) {
  why = noFfmpeg();
  return false;
}

std::unique_ptr<Mp4Video> mp4VideoCreate(const std::string&, const Mp4Settings&,
                                         std::string& error) {
  error = noFfmpeg();
  return nullptr;
}
