#include "platform/record/recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/record/png.h"

namespace {

constexpr int kMinGifDelay = 2;  // browsers slow anything shorter down to a tenth

struct Pattern {
  std::string prefix, suffix;
  int width = 0;
  bool zeros = false;
};

// Splits a name with one number pattern; false if it has none, several, or any
// other conversion.
bool splitPattern(const std::string& path, Pattern& out) {
  std::string text;
  bool found = false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      text += path[i];
      continue;
    }
    if (i + 1 < path.size() && path[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    if (found) return false;
    std::size_t j = i + 1;
    Pattern p;
    if (j < path.size() && path[j] == '0') {
      p.zeros = true;
      ++j;
    }
    while (j < path.size() && path[j] >= '0' && path[j] <= '9' && p.width < 100)
      p.width = p.width * 10 + (path[j++] - '0');
    if (j >= path.size() || path[j] != 'd' || p.width > 32) return false;
    out.prefix = text;
    out.width = p.width;
    out.zeros = p.zeros;
    text.clear();
    found = true;
    i = j;
  }
  out.suffix = text;
  return found;
}

bool endsWithGif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return tail == ".gif";
}

struct Screen {
  std::uint8_t pixels[kVgaScreenBytes];
  VgaDacEntry dac[256];
  bool sameAs(const VgaAdapter& vga) const {
    return std::memcmp(pixels, vga.memory, kVgaScreenBytes) == 0 &&
           std::memcmp(dac, vga.dac, sizeof dac) == 0;
  }
  void take(const VgaAdapter& vga) {
    std::memcpy(pixels, vga.memory, kVgaScreenBytes);
    std::memcpy(dac, vga.dac, sizeof dac);
  }
};

class PngRecorder : public Recorder {
 public:
  explicit PngRecorder(std::string pattern) : pattern_(std::move(pattern)) {}

  void capture(const VgaAdapter& vga, double, bool onlyIfChanged) override {
    if (failed_ || (onlyIfChanged && hasLast_ && last_->sameAs(vga))) return;
    last_->take(vga);
    hasLast_ = true;
    if (!writeIndexedPng(recordFrameName(pattern_, written_), last_->pixels, last_->dac, 1.0,
                         error_))
      failed_ = true;
    else
      ++written_;
  }

  bool finish(std::string& error) override {
    error = error_;
    return !failed_;
  }
  long framesWritten() const override { return written_; }

 private:
  std::string pattern_, error_;
  std::unique_ptr<Screen> last_ = std::make_unique<Screen>();
  bool hasLast_ = false, failed_ = false;
  long written_ = 0;
};

class GifRecorder : public Recorder {
 public:
  GifRecorder(std::string path, GifFileType* gif) : path_(std::move(path)), gif_(gif) {}
  ~GifRecorder() override {
    if (gif_) {
      int err;
      EGifCloseFile(gif_, &err);
    }
  }

  void capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) override {
    if (!gif_ || (onlyIfChanged && hasLast_ && last_->sameAs(vga))) return;
    hasLast_ = true;
    last_->take(vga);
    lastSeconds_ = seconds;
    // A kept frame waits until the next kept one tells how long it stays up.
    int delay;
    if (!timeline_.offer(seconds, delay)) return;
    if (hasPending_ && !put(*pending_, delay)) return;
    pending_->take(vga);
    hasPending_ = true;
  }

  bool finish(std::string& error) override {
    if (gif_ && hasPending_) put(*pending_, timeline_.finalDelay(lastSeconds_));
    hasPending_ = false;
    if (gif_) {
      int err = 0;
      if (EGifCloseFile(gif_, &err) == GIF_ERROR && error_.empty())
        error_ = path_ + ": " + GifErrorString(err);
      gif_ = nullptr;
    }
    error = error_;
    return error_.empty();
  }
  long framesWritten() const override { return written_; }

 private:
  bool put(const Screen& s, int delay) {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return fail("out of memory");
    for (int i = 0; i < 256; ++i)
      map->Colors[i] = {vgaIntensity8(s.dac[i].red), vgaIntensity8(s.dac[i].green),
                        vgaIntensity8(s.dac[i].blue)};
    bool ok = true;
    if (written_ == 0) {
      // The first frame's colours are the global map; later frames carry their own only when the
      // DAC changed.
      ok = EGifPutScreenDesc(gif_, kVgaWidth, kVgaHeight, 8, 0, map) != GIF_ERROR &&
           putLoopForever();
      std::memcpy(globalDac_, s.dac, sizeof globalDac_);
    }
    const bool ownColours = std::memcmp(globalDac_, s.dac, sizeof globalDac_) != 0;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = ok && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
         EGifPutImageDesc(gif_, 0, 0, kVgaWidth, kVgaHeight, false, ownColours ? map : nullptr) !=
             GIF_ERROR;
    for (int row = 0; ok && row < kVgaHeight; ++row)
      ok = EGifPutLine(gif_, const_cast<GifPixelType*>(s.pixels + row * kVgaWidth), kVgaWidth) !=
           GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok) return fail(GifErrorString(gif_->Error));
    ++written_;
    return true;
  }

  bool putLoopForever() {
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof kApp, kApp) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif_) != GIF_ERROR;
  }

  bool fail(const char* why) {
    if (error_.empty()) error_ = path_ + ": " + why;
    int err;
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
    return false;
  }

  std::string path_, error_;
  GifFileType* gif_;
  GifTimeline timeline_;
  std::unique_ptr<Screen> pending_ = std::make_unique<Screen>();
  std::unique_ptr<Screen> last_ = std::make_unique<Screen>();
  VgaDacEntry globalDac_[256]{};
  bool hasPending_ = false, hasLast_ = false;
  double lastSeconds_ = 0;
  long written_ = 0;
};

}  // namespace

bool recordTargetValid(const std::string& path, std::string& why) {
  if (endsWithGif(path)) {
    if (path.find('%') != std::string::npos) {
      why = "--record: a .gif name takes no number pattern";
      return false;
    }
    return true;
  }
  Pattern p;
  if (!splitPattern(path, p)) {
    why = "--record takes a .gif file or a name with one number pattern such as frames/%04d.png";
    return false;
  }
  return true;
}

std::string recordFrameName(const std::string& pattern, long index) {
  Pattern p;
  splitPattern(pattern, p);
  std::string digits = std::to_string(index);
  if (static_cast<int>(digits.size()) < p.width)
    digits.insert(0, p.width - digits.size(), p.zeros ? '0' : ' ');
  return p.prefix + digits + p.suffix;
}

bool GifTimeline::offer(double seconds, int& delayOfPrevious) {
  if (!started_) {
    started_ = true;
    origin_ = seconds;
    lastKeptSeconds_ = seconds;
    lastKept_ = 0;
    delayOfPrevious = -1;
    return true;
  }
  // Keep a frame by the real time since the last kept one; give delays as
  // differences of rounded times since the start, so that rounding never adds up.
  if ((seconds - lastKeptSeconds_) * 100 < kMinGifDelay - 1e-6) return false;
  const long now = std::lround((seconds - origin_) * 100);
  delayOfPrevious = static_cast<int>(std::max<long>(kMinGifDelay, now - lastKept_));
  lastKept_ = now;
  lastKeptSeconds_ = seconds;
  return true;
}

int GifTimeline::finalDelay(double seconds) const {
  const long now = std::lround((seconds - origin_) * 100);
  return static_cast<int>(std::max<long>(kMinGifDelay, now - lastKept_));
}

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error) {
  if (!recordTargetValid(path, error)) return nullptr;
  if (endsWithGif(path)) {
    // Opened here rather than by the GIF library, which would make the file
    // readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    int err = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &err);
    if (!gif) {
      ::close(fd);
      error = path + ": " + GifErrorString(err);
      return nullptr;
    }
    EGifSetGifVersion(gif, true);
    return std::make_unique<GifRecorder>(path, gif);
  }
  // Find out now, not after the whole run, when the frames have nowhere to go.
  const std::string first = recordFrameName(path, 0);
  const auto slash = first.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : first.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK) != 0) {
    error = folder + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PngRecorder>(path);
}
