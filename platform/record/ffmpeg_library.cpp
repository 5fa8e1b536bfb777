// FFmpeg opened on the first MP4, by libavformat's SONAME as CMake read it
// off the library it found.
#include "ffmpeg_library.h"

ROTOZOOM_DEFINE_SHARED_LIBRARY(FfmpegFunctions, ROTOZOOM_FFMPEG_FUNCTIONS, ROTOZOOM_AVFORMAT_SONAME,
                               ffmpegLoad, ffmpeg)
