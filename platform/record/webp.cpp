// The animated WebP writer (libwebp's lossless encoder for each frame, the
// container written here): each frame reaches the output as soon as its
// duration is known, so a full disk ends the run at once and memory stays one
// frame, however long the run.
#include "record/webp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/colour.h"
#include "webp_library.h"

namespace {

// The lossless preset (0 fastest .. 9 smallest). Measured on the demonstration
// and a dithered photograph (docs/recording.md): 6 is within 1 % of the
// smallest at a fraction of 9's time.
constexpr int kLosslessLevel = 6;

constexpr std::uint32_t kMaxDurationMs = 0xFFFFFF;  // 24 bits in the frame header
constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFull - 8;

void put24(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  put24(at, v);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}
std::uint32_t get32(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// What changed between two screens of ARGB pixels, its corner moved to even
// coordinates (frame offsets are stored halved). Empty when nothing did.
Rect changedRect(const std::uint32_t* before, const std::uint32_t* now) {
  int left = kVgaWidth, right = -1, top = kVgaHeight, bottom = -1;
  for (int y = 0; y < kVgaHeight; ++y) {
    const std::uint32_t* a = before + y * kVgaWidth;
    const std::uint32_t* b = now + y * kVgaWidth;
    if (std::memcmp(a, b, kVgaWidth * 4) == 0) continue;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = kVgaWidth - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  left &= ~1;
  top &= ~1;
  return {left, top, right - left + 1, bottom - top + 1};
}

class Animation : public WebpAnimation {
 public:
  explicit Animation(RecordOutput& out) : out_(out) {}

  bool add(const std::uint8_t* pixels, const VgaDacEntry* dac, double seconds,
           std::string& error) override {
    if (failed_) return fail(error, nullptr);
    const std::array<std::uint32_t, 256> argb = dacShownPacked(dac, kPackArgb);
    for (std::size_t i = 0; i < kVgaScreenBytes; ++i) screen_[i] = argb[pixels[i]];
    // The first frame covers the canvas; later ones only what changed.
    const Rect rect =
        started_ ? changedRect(canvas_.data(), screen_.data()) : Rect{0, 0, kVgaWidth, kVgaHeight};
    if (rect.width == 0) return true;  // the same screen: the frame shown stays longer
    long duration;
    if (!timeline_.offer(seconds, duration)) return true;
    if (!started_ && !start(error)) return false;
    started_ = true;
    if (duration >= 0 && !putPending(duration, error)) return false;
    canvas_.swap(screen_);
    return encode(rect, error);
  }

  bool finish(double seconds, std::string& error) override {
    if (failed_) return fail(error, nullptr);
    if (!started_) return true;
    if (!putPending(timeline_.finalDuration(seconds), error)) return false;
    std::uint8_t size[4];
    put32(size, static_cast<std::uint32_t>(written_ - 8));
    if (!out_.patch(4, size, 4)) return fail(error, "");
    return true;
  }

  long framesWritten() const override { return frames_; }

 private:
  bool fail(std::string& error, const char* why) {
    failed_ = true;
    if (why && *why && reason_.empty()) reason_ = why;
    error = reason_;
    return false;
  }

  bool append(const void* data, std::size_t size, std::string& error) {
    if (!out_.append(data, size)) return fail(error, "");
    written_ += size;
    return true;
  }

  // The file's header: RIFF (its size completed at the end), the extended
  // header saying the file is animated, and the animation's loop and background.
  bool start(std::string& error) {
    std::uint8_t head[12 + 18 + 14] = {
        'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'E', 'B',
        'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,   0x02 /* animation */};
    put24(head + 24, kVgaWidth - 1);
    put24(head + 27, kVgaHeight - 1);
    std::uint8_t* anim = head + 30;
    std::memcpy(anim, "ANIM", 4);
    put32(anim + 4, 6);
    put32(anim + 8, 0xFF000000u);  // background: opaque black (blue, green, red, alpha)
    anim[12] = anim[13] = 0;       // loop count 0: for ever
    return append(head, sizeof head, error);
  }

  // Encodes `rect` of the canvas losslessly; it waits in pending_ for its duration.
  bool encode(const Rect& rect, std::string& error) {
    WebPConfig config;
    WebPPicture picture;
    if (!webp().WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.f,
                                       WEBP_ENCODER_ABI_VERSION) ||
        !webp().WebPConfigLosslessPreset(&config, kLosslessLevel) ||
        !webp().WebPPictureInitInternal(&picture, WEBP_ENCODER_ABI_VERSION))
      return fail(error, "libwebp does not match the version this program was built with");
    picture.use_argb = 1;
    picture.width = rect.width;
    picture.height = rect.height;
    if (!webp().WebPPictureAlloc(&picture)) return fail(error, "out of memory");
    for (int y = 0; y < rect.height; ++y)
      std::memcpy(picture.argb + y * picture.argb_stride,
                  canvas_.data() + (rect.y + y) * kVgaWidth + rect.x, rect.width * 4);
    WebPMemoryWriter memory;
    webp().WebPMemoryWriterInit(&memory);
    picture.writer = webp().WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const bool encoded = webp().WebPEncode(&config, &picture);
    const WebPEncodingError code = picture.error_code;
    webp().WebPPictureFree(&picture);
    // The encoder gives a whole still file: RIFF, then its one VP8L chunk.
    bool ok = encoded && memory.size >= 20 && std::memcmp(memory.mem + 12, "VP8L", 4) == 0 &&
              get32(memory.mem + 16) + 20 <= memory.size;
    if (ok) {
      const std::uint32_t chunk = get32(memory.mem + 16);
      pending_.assign(memory.mem + 12, memory.mem + 20 + chunk + (chunk & 1));
      pendingRect_ = rect;
    }
    webp().WebPMemoryWriterClear(&memory);
    if (!ok)
      return fail(error, code == VP8_ENC_ERROR_OUT_OF_MEMORY ? "out of memory"
                                                             : "libwebp could not encode a frame");
    return true;
  }

  // The frame that waited, in its frame chunk: where it goes, how long it
  // stays, and that it replaces what it covers.
  bool putPending(long duration, std::string& error) {
    std::uint8_t head[8 + 16];
    std::memcpy(head, "ANMF", 4);
    const std::uint64_t size = 16 + pending_.size();
    if (written_ + 8 + size > kMaxRiffBytes)
      return fail(error, "the recording is too long for a WebP file (4 GiB)");
    put32(head + 4, static_cast<std::uint32_t>(size));
    put24(head + 8, pendingRect_.x / 2);
    put24(head + 11, pendingRect_.y / 2);
    put24(head + 14, pendingRect_.width - 1);
    put24(head + 17, pendingRect_.height - 1);
    put24(head + 20, static_cast<std::uint32_t>(std::min<long>(duration, kMaxDurationMs)));
    head[23] = 0x02;  // no blending, no disposal: the rectangle's pixels replace the canvas's
    if (!append(head, sizeof head, error) || !append(pending_.data(), pending_.size(), error))
      return false;
    ++frames_;
    return true;
  }

  RecordOutput& out_;
  WebpTimeline timeline_;
  // The canvas as the frames so far leave it, and the screen just offered.
  std::vector<std::uint32_t> canvas_ = std::vector<std::uint32_t>(kVgaScreenBytes);
  std::vector<std::uint32_t> screen_ = std::vector<std::uint32_t>(kVgaScreenBytes);
  std::vector<std::uint8_t> pending_;  // the VP8L chunk of the frame waiting for its duration
  Rect pendingRect_;
  std::uint64_t written_ = 0;
  long frames_ = 0;
  bool started_ = false, failed_ = false;
  std::string reason_;
};

}  // namespace

bool webpSupported() {
  return true;
}

std::unique_ptr<WebpAnimation> webpAnimationCreate(RecordOutput& out, std::string& error) {
  // libwebp is opened here, the first time a run records a WebP.
  if (!webpLoad(error)) return nullptr;
  return std::make_unique<Animation>(out);
}
