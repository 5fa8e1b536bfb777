// The WebP and MP4 recorders: the machine's frames to a writer, its bytes to
// the file beside the target.
#include "shared_formats.h"

#include <filesystem>

#include "record/mp4.h"
#include "record/webp.h"
#include "replaced_file.h"

namespace {

// What both recorders do with the machine's frames: only changed ones when
// asked, and a failure kept for finish() to report.
class SharedRecorder : public Recorder {
 public:
  bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) override {
    if (!error_.empty()) return false;
    if (onlyIfChanged && taken_ && takenChanges_ == vga.screenChanges) return true;
    vgaTakeSnapshot(*last_, vga);
    taken_ = true;
    takenChanges_ = vga.screenChanges;
    std::string why;
    if (!put(*last_, vga.miscOutput, seconds, why) || !file_.stillThere()) return failed(why);
    return true;
  }

  bool finish(double seconds, std::string& error) override {
    std::string why;
    if (error_.empty()) {
      if (!end(seconds, why))
        failed(why);
      else if (framesWritten() > 0 && !file_.commit())
        failed("");
    }
    error = error_;
    return error_.empty();
  }

 protected:
  virtual bool put(const VgaSnapshot& shot, std::uint8_t miscOutput, double seconds,
                   std::string& why) = 0;
  virtual bool end(double seconds, std::string& why) = 0;

  // The file's own reason (a full disk) before the writer's ("cannot write").
  bool failed(const std::string& why) {
    if (error_.empty()) {
      if (file_.error().empty()) file_.fail(why.empty() ? "cannot write the recording" : why);
      error_ = file_.error();
    }
    file_.discard();
    return false;
  }

  ReplacedFile file_;

 private:
  std::unique_ptr<VgaSnapshot> last_ = std::make_unique<VgaSnapshot>();
  bool taken_ = false;
  std::uint64_t takenChanges_ = 0;  // the screen last kept (VgaAdapter::screenChanges)
  std::string error_;
};

class WebpRecorder : public SharedRecorder {
 public:
  bool open(const std::string& path, std::string& error) {
    webp_ = webpAnimationCreate(file_, error);
    return webp_ && file_.open(path, "a WebP", error);
  }
  long framesWritten() const override { return webp_->framesWritten(); }

 private:
  bool put(const VgaSnapshot& shot, std::uint8_t, double seconds, std::string& why) override {
    return webp_->add(shot.pixels, shot.dac, seconds, why);
  }
  bool end(double seconds, std::string& why) override { return webp_->finish(seconds, why); }

  std::unique_ptr<WebpAnimation> webp_;
};

class Mp4Recorder : public SharedRecorder {
 public:
  bool open(const std::string& path, const RecordSettings& settings, std::string& error) {
    settings_ = settings;
    if (!mp4Available(error) || !file_.open(path, "an MP4", error)) return false;
    // The muxer opens the file by name at the first frame, when the program
    // may have changed folder.
    std::error_code ec;
    scratch_ = std::filesystem::absolute(file_.scratchPath(), ec).string();
    if (ec) scratch_ = file_.scratchPath();
    return true;
  }
  long framesWritten() const override { return mp4_ ? mp4_->framesWritten() : 0; }

 private:
  // The encoder starts with the first frame, when the machine's speed and
  // the monitor's reading of the sync code are known.
  bool put(const VgaSnapshot& shot, std::uint8_t miscOutput, double seconds,
           std::string& why) override {
    if (!mp4_) {
      Mp4Settings s;
      s.fps = machineClockFps();
      if (settings_.pixelAspect)
        settings_.pixelAspect(miscOutput, s.pixelAspectNum, s.pixelAspectDen);
      mp4_ = mp4VideoCreate(scratch_, s, why);
      if (!mp4_) return false;
    }
    return mp4_->add(shot.pixels, shot.dac, seconds, why);
  }
  bool end(double seconds, std::string& why) override {
    return !mp4_ || mp4_->finish(seconds, why);
  }

  RecordSettings settings_;
  std::string scratch_;
  std::unique_ptr<Mp4Video> mp4_;
};

}  // namespace

std::unique_ptr<Recorder> openWebpRecorder(const std::string& path, std::string& error) {
  auto recorder = std::make_unique<WebpRecorder>();
  if (!recorder->open(path, error)) return nullptr;
  return recorder;
}

std::unique_ptr<Recorder> openMp4Recorder(const std::string& path, const RecordSettings& settings,
                                          std::string& error) {
  auto recorder = std::make_unique<Mp4Recorder>();
  if (!recorder->open(path, settings, error)) return nullptr;
  return recorder;
}
