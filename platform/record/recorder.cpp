// The recorder: the frames shown into an animated GIF (gif.cpp) or a PNG
// each (the PNG frames here).
#include "record/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/quoted_name.h"
#include "base/unavailable.h"
#include "gif.h"
#include "record/names.h"
#include "record/png.h"
#include "shared_formats.h"

namespace {

class PngRecorder : public Recorder {
 public:
  explicit PngRecorder(std::string pattern) : pattern_(std::move(pattern)) {}

  bool capture(const VgaAdapter& vga, double, bool onlyIfChanged) override {
    if (failed_) return false;
    if (onlyIfChanged && vgaSnapshotMatches(*last_, vga)) return true;
    vgaTakeSnapshot(*last_, vga);
    if (!writeIndexedPng(recordFrameName(pattern_, written_), last_->pixels, last_->dac, 1.0,
                         error_))
      failed_ = true;
    else
      ++written_;
    return !failed_;
  }

  bool finish(double, std::string& error) override {
    error = error_;
    return !failed_;
  }
  long framesWritten() const override { return written_; }

 private:
  std::string pattern_, error_;
  std::unique_ptr<VgaSnapshot> last_ = std::make_unique<VgaSnapshot>();
  bool failed_ = false;
  long written_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error,
                                         const RecordSettings& settings) {
  const RecordKind kind = recordKindOf(path, error);
  if (kind == RecordKind::Refused) return nullptr;
  if (kind == RecordKind::Webp) return openWebpRecorder(path, error);
  if (kind == RecordKind::Mp4) return openMp4Recorder(path, settings, error);
  if (kind != RecordKind::PngFrames) return openGifRecorder(path, kind, error);
  if (!pngSupported()) {
    error = notBuiltReason("records no PNG", "libpng", "PNG");
    return nullptr;
  }
  // Find out now, not after the whole run, when the frames have nowhere to go.
  const std::string first = recordFrameName(path, 0);
  const std::string folder = recordFolderOf(first);
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    error = quotedName(folder.empty() ? "." : folder) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!recordNameCanBeMade(first, error)) return nullptr;
  return std::make_unique<PngRecorder>(path);
}
