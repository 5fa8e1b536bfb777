// The recorders of the formats for sharing: lossless animated WebP and H.264
// MP4, each a writer fed the frames and their times, into a file beside the
// target that takes its place when complete.
#pragma once

#include <memory>
#include <string>

#include "record/recorder.h"

// Null with a reason when the target cannot be written or the build lacks
// the format's library.
std::unique_ptr<Recorder> openWebpRecorder(const std::string& path, std::string& error);
std::unique_ptr<Recorder> openMp4Recorder(const std::string& path, const RecordSettings& settings,
                                          std::string& error);
