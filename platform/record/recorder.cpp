// The recorder: the frames shown into an animated GIF (giflib) or a PNG each.
#include "platform/record/recorder.h"

#include <fcntl.h>
#if ROTOZOOM_HAVE_GIF
#include <gif_lib.h>
#endif
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/quoted_name.h"
#include "platform/record/names.h"
#include "platform/record/png.h"
#include "platform/record/scratch.h"
#include "platform/record/shared_formats.h"

namespace {

constexpr int kMinGifDelay = 2;  // browsers slow anything shorter down to a tenth

// The folder part of a name, with its slash (empty when there is none).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Finds out before the run whether a name can be made in its folder (a name
// too long, a character the file system refuses), without leaving anything:
// the probe is removed at once, and a file already there is not touched.
bool nameCanBeMade(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = quotedName(path) + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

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

// The GIF writer, in a build with giflib.
#if ROTOZOOM_HAVE_GIF

// Writes all of `data` to `fd`. A reader that went away or a file size limit
// is an error like any other here, not a signal that ends the process.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, int& err) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  sigaddset(&block, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  err = 0;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  if (err == EPIPE || err == EFBIG) {
    // Take the signal the failed write raised before letting it through.
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, err == EPIPE ? SIGPIPE : SIGXFSZ);
    const timespec now{};
    sigtimedwait(&raised, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return err == 0;
}

// Where the GIF's bytes go: a file beside the target that takes its place at
// the end, or the target itself when it is a FIFO or a device.
struct GifTarget {
  std::string path;     // as the user named it: every message uses it
  std::string final;    // what the finished file replaces (a link's target)
  ScratchFile scratch;  // the file beside it; no path for a stream
  int fd = -1;
};

class GifRecorder : public Recorder {
 public:
  GifRecorder(GifTarget target, GifFileType* gif) : target_(std::move(target)), gif_(gif) {
    gif_->UserData = this;
  }
  ~GifRecorder() override {
    closeEncoder();
    discard();
  }

  static int output(GifFileType* gif, const GifByteType* bytes, int size) {
    if (auto* self = static_cast<GifRecorder*>(gif->UserData))
      self->out_.insert(self->out_.end(), bytes, bytes + size);
    return size;
  }

  bool capture(const VgaAdapter& vga, double seconds, bool onlyIfChanged) override {
    if (!gif_) return false;
    if (onlyIfChanged && vgaSnapshotMatches(*last_, vga)) return true;
    vgaTakeSnapshot(*last_, vga);
    // A kept frame waits until the next kept one tells how long it stays up.
    int delay;
    if (!timeline_.offer(seconds, delay)) return true;
    if (pending_->taken && !put(*pending_, delay)) return false;
    vgaTakeSnapshot(*pending_, vga);
    return true;
  }

  bool finish(double seconds, std::string& error) override {
    if (gif_ && pending_->taken) put(*pending_, timeline_.finalDelay(seconds));
    pending_->taken = false;
    if (gif_ && written_ > 0) {
      // The trailer goes into the buffer; the library frees the handle either way.
      GifFileType* gif = std::exchange(gif_, nullptr);
      int err = 0;
      if (EGifCloseFile(gif, &err) == GIF_ERROR)
        fail(GifErrorString(err));
      else if (flush())
        complete();
    }
    error = error_;
    return error_.empty();
  }
  long framesWritten() const override { return written_; }

 private:
  bool put(const VgaSnapshot& s, int delay) {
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
    // Each frame leaves at once, so a full disk or a reader gone ends the run now.
    return flush();
  }

  bool putLoopForever() {
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof kApp, kApp) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif_) != GIF_ERROR;
  }

  bool flush() {
    int err;
    if (!writeAll(target_.fd, out_.data(), out_.size(), err)) return fail(std::strerror(err));
    out_.clear();
    // `rm -r` of the folder takes the file beside the target with it; the
    // writes would go on into a file nobody can reach.
    struct stat st;
    if (!target_.scratch.path.empty() && fstat(target_.fd, &st) == 0 && st.st_nlink == 0)
      return fail("the file being written was removed (its folder with it?)");
    return true;
  }

  // Puts the finished file in place of the target.
  void complete() {
    if (target_.scratch.path.empty()) {
      if (::close(target_.fd) != 0) fail(std::strerror(errno));
      target_.fd = -1;
      return;
    }
    if (fsync(target_.fd) != 0) {
      fail(std::strerror(errno));
      return;
    }
    const int fd = target_.fd;
    target_.fd = -1;
    if (::close(fd) != 0 || !scratchPlace(target_.scratch, target_.final))
      fail(std::strerror(errno));
  }

  // Lets go of an encoder whose recording is dropped: its trailer goes nowhere.
  void closeEncoder() {
    if (!gif_) return;
    gif_->UserData = nullptr;
    int err;
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }

  // Drops the file beside the target; the target stays as it was. A file
  // that cannot be removed (its folder made read-only) is named in the reason.
  void discard() {
    if (target_.fd >= 0) ::close(target_.fd);
    target_.fd = -1;
    std::string leftBehind;
    if (!scratchRemove(target_.scratch, leftBehind) && !error_.empty()) error_ += "; " + leftBehind;
  }

  bool fail(const char* why) {
    if (error_.empty()) error_ = quotedName(target_.path) + ": " + why;
    closeEncoder();
    discard();
    return false;
  }

  GifTarget target_;
  GifFileType* gif_;
  std::vector<GifByteType> out_;
  GifTimeline timeline_;
  // The frame kept last, waiting for its delay; and the screen as last offered.
  std::unique_ptr<VgaSnapshot> pending_ = std::make_unique<VgaSnapshot>();
  std::unique_ptr<VgaSnapshot> last_ = std::make_unique<VgaSnapshot>();
  VgaDacEntry globalDac_[256]{};
  long written_ = 0;
  std::string error_;
};

constexpr int kFifoReaderWaitMs = 2000;

// A stream into a terminal would only garble it.
bool refuseTerminal(GifTarget& t, std::string& error) {
  if (!isatty(t.fd)) return true;
  error = quotedName(t.path) + ": a terminal; send the GIF into a file or a pipe";
  ::close(t.fd);
  t.fd = -1;
  return false;
}

// Opens a FIFO or a device for a stream. A FIFO nobody reads would block the
// open for ever: give a reader a moment to come, then refuse.
bool openStream(GifTarget& t, bool fifo, std::string& error) {
  for (int waited = 0;; waited += 10) {
    t.fd = ::open(t.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (t.fd >= 0 || !fifo || errno != ENXIO || waited >= kFifoReaderWaitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (t.fd < 0) {
    error = quotedName(t.path) + ": " +
            (fifo && errno == ENXIO ? "no reader opened the FIFO within 2 seconds"
                                    : std::strerror(errno));
    return false;
  }
  // From now on a slow reader holds the machine back rather than lose frames.
  fcntl(t.fd, F_SETFL, fcntl(t.fd, F_GETFL) & ~O_NONBLOCK);
  return refuseTerminal(t, error);
}

// /dev/stdout or /dev/fd/N: the descriptor itself, with the offset, the
// appending and the kind of file the shell gave it.
bool openDescriptor(GifTarget& t, int descriptor, std::string& error) {
  t.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (t.fd < 0) {
    error = quotedName(t.path) + ": " + std::strerror(errno);
    return false;
  }
  return refuseTerminal(t, error);
}

// Makes the file beside the target that will take its place: same folder (a
// rename never crosses file systems), the old file's permissions or the
// usual ones for a new file.
bool openScratch(GifTarget& t, const struct stat* old, std::string& error) {
  std::string why;
  t.fd = scratchCreate(folderOf(t.final), t.scratch, why);
  if (t.fd < 0) {
    error = quotedName(t.path) + ": " + why;
    return false;
  }
  mode_t mode;
  if (old) {
    mode = old->st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(t.fd, mode);
  return true;
}

bool openTarget(GifTarget& t, RecordKind kind, std::string& error) {
  if (const int descriptor = recordDescriptorOf(t.path); descriptor >= 0)
    return openDescriptor(t, descriptor, error);
  struct stat st;
  if (::stat(t.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = quotedName(t.path) + ": " + std::strerror(EISDIR);
      return false;
    }
    if (S_ISREG(st.st_mode) && kind == RecordKind::Gif) {
      // Through a link, the file it leads to is the one replaced.
      if (char* real = realpath(t.path.c_str(), nullptr)) {
        t.final = real;
        std::free(real);
      }
      return openScratch(t, &st, error);
    }
    if (S_ISREG(st.st_mode)) {  // a stream's name taken by a file since the options were read
      error = quotedName(t.path) + ": a file, not a FIFO or a device";
      return false;
    }
    return openStream(t, S_ISFIFO(st.st_mode), error);
  }
  if (errno == ENOENT && kind == RecordKind::Gif)
    return nameCanBeMade(t.path, error) && openScratch(t, nullptr, error);
  error = quotedName(t.path) + ": " + std::strerror(errno);
  return false;
}

std::unique_ptr<Recorder> openGif(const std::string& path, RecordKind kind, std::string& error) {
  GifTarget t;
  t.path = t.final = path;
  if (!openTarget(t, kind, error)) return nullptr;
  int err = 0;
  GifFileType* gif = EGifOpen(nullptr, GifRecorder::output, &err);
  if (!gif) {
    error = quotedName(path) + ": " + GifErrorString(err);
    ::close(t.fd);
    std::string ignored;
    scratchRemove(t.scratch, ignored);
    return nullptr;
  }
  EGifSetGifVersion(gif, true);
  return std::make_unique<GifRecorder>(std::move(t), gif);
}

#else

std::unique_ptr<Recorder> openGif(const std::string&, RecordKind, std::string& error) {
  error = "this build records no GIF: giflib was not found when it was configured";
  return nullptr;
}

#endif

}  // namespace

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

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error,
                                         const RecordSettings& settings) {
  const RecordKind kind = recordKindOf(path, error);
  if (kind == RecordKind::Refused) return nullptr;
  if (kind == RecordKind::Webp) return openWebpRecorder(path, error);
  if (kind == RecordKind::Mp4) return openMp4Recorder(path, settings, error);
  if (kind != RecordKind::PngFrames) return openGif(path, kind, error);
  if (!pngSupported()) {
    error = "this build records no PNG: libpng was not found when it was configured";
    return nullptr;
  }
  // Find out now, not after the whole run, when the frames have nowhere to go.
  const std::string first = recordFrameName(path, 0);
  const std::string folder = folderOf(first);
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    error = quotedName(folder.empty() ? "." : folder) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!nameCanBeMade(first, error)) return nullptr;
  return std::make_unique<PngRecorder>(path);
}
