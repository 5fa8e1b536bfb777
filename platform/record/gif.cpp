// The GIF recorder (giflib): one animated GIF written beside its target and
// put in its place at the end, or a stream into a FIFO, a device or a
// descriptor the shell gave.
#include "gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "base/file.h"
#include "base/replace.h"
#include "record/names.h"
#include "record/png.h"
#include "record/scratch.h"

namespace {

// Where the GIF's bytes go: a file beside the target that takes its place at
// the end, or the target itself when it is a FIFO or a device.
struct GifTarget {
  std::string path;     // as the user named it: every message names it (recordShownName)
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
    if (onlyIfChanged && offered_ && offeredChanges_ == vga.screenChanges) return true;
    offered_ = true;
    offeredChanges_ = vga.screenChanges;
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
    const std::array<ShownRgb, 256> shown = dacShownRgb(s.dac);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {shown[i].red, shown[i].green, shown[i].blue};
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
    if (error_.empty()) error_ = recordShownName(target_.path) + ": " + why;
    closeEncoder();
    discard();
    return false;
  }

  GifTarget target_;
  GifFileType* gif_;
  std::vector<GifByteType> out_;
  GifTimeline timeline_;
  // The frame kept last, waiting for its delay; and the screen as last
  // offered (VgaAdapter::screenChanges).
  std::unique_ptr<VgaSnapshot> pending_ = std::make_unique<VgaSnapshot>();
  bool offered_ = false;
  std::uint64_t offeredChanges_ = 0;
  VgaDacEntry globalDac_[256]{};
  long written_ = 0;
  std::string error_;
};

constexpr int kFifoReaderWaitMs = 2000;

// A stream into a terminal would only garble it.
bool refuseTerminal(GifTarget& t, std::string& error) {
  if (!isatty(t.fd)) return true;
  error = (recordDescriptorOf(t.path) == STDOUT_FILENO ? "standard output is"
                                                       : recordShownName(t.path) + ":") +
          std::string(" a terminal; send the GIF into a file or a pipe");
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
    error = recordShownName(t.path) + ": " +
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
    error = recordShownName(t.path) + ": " + std::strerror(errno);
    return false;
  }
  return refuseTerminal(t, error);
}

// Makes the file beside the target that will take its place: same folder (a
// rename never crosses file systems), taking on the old file's owner and
// permissions as the palette save's replacement does (base/replace.h), or
// the usual ones for a new file.
bool openScratch(GifTarget& t, const struct stat* old, std::string& error) {
  std::string why;
  t.fd = scratchCreate(recordFolderOf(t.final), t.scratch, why);
  if (t.fd < 0) {
    error = recordShownName(t.path) + ": " + why;
    return false;
  }
  takeOverFile(t.fd, old);
  return true;
}

bool openTarget(GifTarget& t, RecordKind kind, std::string& error) {
  if (const int descriptor = recordDescriptorOf(t.path); descriptor >= 0)
    return openDescriptor(t, descriptor, error);
  struct stat st;
  if (::stat(t.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = recordShownName(t.path) + ": " + std::strerror(EISDIR);
      return false;
    }
    if (S_ISREG(st.st_mode) && kind == RecordKind::Gif) {
      // Through links, the file they lead to is the one replaced, and they stay.
      if (!followLinks(t.path, t.final)) {
        error = recordShownName(t.path) + ": " + std::strerror(ELOOP);
        return false;
      }
      return openScratch(t, &st, error);
    }
    if (S_ISREG(st.st_mode)) {  // a stream's name taken by a file since the options were read
      error = recordShownName(t.path) + ": a file, not a FIFO or a device";
      return false;
    }
    return openStream(t, S_ISFIFO(st.st_mode), error);
  }
  if (errno == ENOENT && kind == RecordKind::Gif) {
    // A dangling link: the file it names is made, and the link stays.
    if (!followLinks(t.path, t.final)) {
      error = recordShownName(t.path) + ": " + std::strerror(ELOOP);
      return false;
    }
    return recordNameCanBeMade(t.path, error) && openScratch(t, nullptr, error);
  }
  error = recordShownName(t.path) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::unique_ptr<Recorder> openGifRecorder(const std::string& path, RecordKind kind,
                                          std::string& error) {
  GifTarget t;
  t.path = t.final = path;
  if (!openTarget(t, kind, error)) return nullptr;
  int err = 0;
  GifFileType* gif = EGifOpen(nullptr, GifRecorder::output, &err);
  if (!gif) {
    error = recordShownName(path) + ": " + GifErrorString(err);
    ::close(t.fd);
    std::string ignored;
    scratchRemove(t.scratch, ignored);
    return nullptr;
  }
  EGifSetGifVersion(gif, true);
  return std::make_unique<GifRecorder>(std::move(t), gif);
}
