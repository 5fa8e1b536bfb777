// The recorder: the kind a name asks for opened, an animated GIF (gif.cpp),
// a WebP (webp.cpp) or an MP4 (mp4.cpp); a PNG a frame, or the last one as
// a PNG, written here.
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

// A PNG a frame, written as it comes; or, for a name without a pattern, one
// PNG of the last frame, written when the run ends.
class PngRecorder : public Recorder {
 public:
  PngRecorder(std::string pattern, bool still) : pattern_(std::move(pattern)), still_(still) {}

  bool capture(const VgaAdapter& vga, double, bool onlyIfChanged) override {
    if (failed_) return false;
    const bool same = onlyIfChanged && taken_ && takenChanges_ == vga.screenChanges;
    taken_ = true;  // a frame that matches the snapshot is in it already
    if (same) return true;
    vgaTakeSnapshot(*last_, vga);
    takenChanges_ = vga.screenChanges;
    if (still_) return true;
    if (!writeIndexedPng(recordFrameName(pattern_, written_), last_->pixels, last_->dac, 1.0,
                         error_))
      failed_ = true;
    else
      ++written_;
    return !failed_;
  }

  bool finish(double, std::string& error) override {
    if (still_ && taken_ && !failed_) {
      if (writeIndexedPng(pattern_, last_->pixels, last_->dac, 1.0, error_))
        written_ = 1;
      else
        failed_ = true;
    }
    error = error_;
    return !failed_;
  }
  long framesWritten() const override { return written_; }

 private:
  std::string pattern_, error_;
  bool still_;
  std::unique_ptr<VgaSnapshot> last_ = std::make_unique<VgaSnapshot>();
  bool taken_ = false, failed_ = false;
  std::uint64_t takenChanges_ = 0;  // the screen last kept (VgaAdapter::screenChanges)
  long written_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error,
                                         const RecordSettings& settings) {
  const RecordKind kind = recordKindOf(path, error);
  if (kind == RecordKind::Refused) return nullptr;
  if (kind == RecordKind::Webp) return openWebpRecorder(path, error);
  if (kind == RecordKind::Mp4) return openMp4Recorder(path, settings, error);
  const bool still = kind == RecordKind::PngStill;
  if (kind != RecordKind::PngFrames && !still) return openGifRecorder(path, kind, error);
  if (!pngSupported()) {
    error = notBuiltReason("records no PNG", "libpng", "PNG");
    return nullptr;
  }
  // Find out now, not after the whole run, when the frames have nowhere to go.
  const std::string first = still ? path : recordFrameName(path, 0);
  const std::string folder = recordFolderOf(first);
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    error = quotedName(folder.empty() ? "." : folder) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!recordNameCanBeMade(first, error)) return nullptr;
  return std::make_unique<PngRecorder>(path, still);
}
