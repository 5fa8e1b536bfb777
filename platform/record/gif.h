// The GIF writer behind Recorder::open, built from gif.cpp with giflib and
// from gif_unavailable.cpp without it.
#pragma once

#include <memory>
#include <string>

#include "record/names.h"
#include "record/recorder.h"

// A recorder for `path`, which recordKindOf took as `kind` (Gif or
// GifStream); null with a reason naming the file when it cannot be written.
std::unique_ptr<Recorder> openGifRecorder(const std::string& path, RecordKind kind,
                                          std::string& error);
