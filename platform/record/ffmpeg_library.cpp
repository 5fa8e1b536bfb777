// FFmpeg opened on the first MP4, by libavformat's SONAME as CMake read it
// off the library it found.
#include "ffmpeg_library.h"

namespace {

const SharedTable<FfmpegFunctions>& table() {
  ROTOZOOM_SHARED_TABLE(FfmpegFunctions, ROTOZOOM_FFMPEG_FUNCTIONS, ROTOZOOM_AVFORMAT_SONAME);
}

}  // namespace

bool ffmpegLoad(std::string& error) {
  return table().get(error) != nullptr;
}

const FfmpegFunctions& ffmpeg() {
  return *table();
}
