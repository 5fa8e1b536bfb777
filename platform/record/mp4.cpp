// The MP4 writer: FFmpeg's libx264 encoder and MP4 muxer. The colours are
// converted here, one table entry per DAC colour, since every screen pixel
// becomes a whole block of the picture planes.
#include "record/mp4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "base/colour.h"
#include "base/quiet_thread.h"
#include "ffmpeg_library.h"
#include "file_size_signal.h"

namespace {

// Chosen by measurement (docs/recording.md): on one core the encoder keeps
// up with the machine at 70 frames a second, and every frame of the
// demonstration stays at 40 dB or more against the exact frame (40.2 dB at
// the worst) in 1.4 times the GIF's bytes for twice its frames. Tuned for
// PSNR: x264's psychovisual options spend bits on texture the scaled pixels
// do not have.
constexpr int kDefaultCrf = 12;
constexpr const char* kDefaultPreset = "medium";
constexpr const char* kDefaultTune = "psnr";
// One encoder thread (beside the machine's): x264's output depends on its
// number of threads, not on timing, so two runs on any machine give the
// same bytes.
constexpr int kThreads = 1;

constexpr const char* kNoX264 = "this build's FFmpeg has no H.264 encoder (libx264)";

// Screens waiting for the encoder: half a second of the machine's frames.
// The machine waits for room only when the encoder falls that far behind.
constexpr std::size_t kQueuedScreens = 35;

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ffmpeg().av_strerror(code, text, sizeof text);
  return text;
}

// One DAC colour in the limited-range BT.709 encoding players expect of
// high-definition video.
struct Yuv {
  std::uint8_t y, cb, cr;
};
Yuv toYuv(const ShownRgb& c) {
  const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  auto level = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {level(16 + 219 * luma), level(128 + 224 * (b - luma) / 1.8556),
          level(128 + 224 * (r - luma) / 1.5748)};
}

struct CodecFree {
  void operator()(AVCodecContext* c) const { ffmpeg().avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
// The muxer's context, with its file closed when it was opened (a close
// flushes, so it may write past a file size limit too).
struct FormatFree {
  void operator()(AVFormatContext* f) const {
    FileSizeSignalHeld held;
    if (f->pb) ffmpeg().avio_closep(&f->pb);
    ffmpeg().avformat_free_context(f);
  }
};

// One screen as the machine showed it, for the encoder's thread.
struct Screen {
  std::array<std::uint8_t, kVgaScreenBytes> pixels;
  std::array<VgaDacEntry, 256> dac;
  std::int64_t pts;
};

// The frames are encoded on a thread of their own, so a window that records
// keeps the machine's rate: the machine's thread only copies each screen
// into a queue. The encoder sees the same screens in the same order whatever
// the timing, so two runs still give the same bytes.
class Video : public Mp4Video {
 public:
  ~Video() override { stop(); }

  bool add(const std::uint8_t* pixels, const VgaDacEntry* dac, double seconds,
           std::string& error) override {
    if (failed(error)) return false;
    if (frames_ == 0) origin_ = seconds;
    const std::int64_t pts = std::llround((seconds - origin_) * timescale_);
    if (frames_ > 0 && pts <= last_) return true;
    auto screen = std::make_unique<Screen>();
    std::copy_n(pixels, kVgaScreenBytes, screen->pixels.begin());
    std::copy_n(dac, 256, screen->dac.begin());
    screen->pts = last_ = pts;
    ++frames_;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < kQueuedScreens || !reason_.empty(); });
    if (!reason_.empty()) {
      error = reason_;
      return false;
    }
    queue_.push_back(std::move(screen));
    lock.unlock();
    work_.notify_one();
    return true;
  }

  bool finish(double seconds, std::string& error) override {
    if (failed(error)) return false;
    if (frames_ == 0) {
      stop();
      return true;
    }
    {
      std::lock_guard lock(mutex_);
      // The last frame stays up for at least one tick, until the run's end.
      end_ = std::max<std::int64_t>(last_ + 1, std::llround((seconds - origin_) * timescale_));
      ending_ = true;
    }
    work_.notify_one();
    encoder_.join();
    if (failed(error)) return false;
    FileSizeSignalHeld held;  // the muxer writes with plain write(): EFBIG, not a lost run
    const int trailer = ffmpeg().av_write_trailer(format_.get());
    if (trailer < 0) return fail(error, averror(trailer).c_str());
    if (const int closed = ffmpeg().avio_closep(&format_->pb); closed < 0)
      return fail(error, averror(closed).c_str());
    return true;
  }

  long framesWritten() const override { return frames_; }

  bool open(const std::string& path, const Mp4Settings& s, std::string& error);

 private:
  // The first reason, kept for every call after it (`why` null: the one kept).
  bool fail(std::string& error, const char* why) {
    std::lock_guard lock(mutex_);
    if (why && reason_.empty()) reason_ = *why ? why : "cannot write the video";
    error = reason_;
    return false;
  }
  bool failed(std::string& error) {
    std::lock_guard lock(mutex_);
    if (reason_.empty()) return false;
    error = reason_;
    return true;
  }

  // The encoder's thread takes no signals: the machine's handlers run on the
  // program's thread, where they cut its waits short.
  void start() {
    encoder_ = startQuietThread([this] { run(); });
  }

  void stop() {
    if (!encoder_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    work_.notify_one();
    encoder_.join();
  }

  void run() {
    FileSizeSignalHeld held;  // the muxer writes with plain write(): EFBIG, not a lost run
    std::string error;
    for (;;) {
      std::unique_ptr<Screen> screen;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return quit_ || ending_ || !queue_.empty(); });
        if (quit_) return;
        if (queue_.empty()) break;  // ending, and every screen encoded
        screen = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      if (!encodeScreen(*screen, error)) return stopOnError(error);
    }
    if (!encode(nullptr, error)) stopOnError(error);
  }

  // A failure ends the encoding: the machine's next frame reports it.
  void stopOnError(const std::string& error) {
    {
      std::lock_guard lock(mutex_);
      if (reason_.empty()) reason_ = error.empty() ? "cannot write the video" : error;
      queue_.clear();
    }
    room_.notify_all();
  }

  bool encodeScreen(const Screen& screen, std::string& error) {
    if (ffmpeg().av_frame_make_writable(frame_.get()) < 0)
      return encoderFail(error, "out of memory");
    fill(screen.pixels.data(), screen.dac.data());
    frame_->pts = screen.pts;
    times_.push_back(screen.pts);
    unwritten_.insert(screen.pts);
    return encode(frame_.get(), error);
  }

  bool encoderFail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }

  // Every screen pixel as a scale x scale block of luma and a half as wide
  // and high block of each chroma plane.
  void fill(const std::uint8_t* pixels, const VgaDacEntry* dac) {
    Yuv table[256];
    const std::array<ShownRgb, 256> shown = dacShownRgb(dac);
    for (int i = 0; i < 256; ++i) table[i] = toYuv(shown[i]);
    const int half = scale_ / 2, width = kVgaWidth * scale_;
    for (int y = 0; y < kVgaHeight; ++y) {
      const std::uint8_t* row = pixels + y * kVgaWidth;
      std::uint8_t* luma = frame_->data[0] + y * scale_ * frame_->linesize[0];
      std::uint8_t* cb = frame_->data[1] + y * half * frame_->linesize[1];
      std::uint8_t* cr = frame_->data[2] + y * half * frame_->linesize[2];
      for (int x = 0; x < kVgaWidth; ++x) {
        const Yuv c = table[row[x]];
        std::fill_n(luma + x * scale_, scale_, c.y);
        std::fill_n(cb + x * half, half, c.cb);
        std::fill_n(cr + x * half, half, c.cr);
      }
      for (int copy = 1; copy < scale_; ++copy)
        std::copy_n(luma, width, luma + copy * frame_->linesize[0]);
      for (int copy = 1; copy < half; ++copy) {
        std::copy_n(cb, width / 2, cb + copy * frame_->linesize[1]);
        std::copy_n(cr, width / 2, cr + copy * frame_->linesize[2]);
      }
    }
  }

  // Sends a frame (null: the end) and writes what the encoder gives back.
  bool encode(const AVFrame* frame, std::string& error) {
    int sent = ffmpeg().avcodec_send_frame(codec_.get(), frame);
    if (sent < 0) return encoderFail(error, "the encoder refused a frame: " + averror(sent));
    for (;;) {
      const int got = ffmpeg().avcodec_receive_packet(codec_.get(), packet_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) return encoderFail(error, "the encoder failed: " + averror(got));
      held_.emplace_back(ffmpeg().av_packet_clone(packet_.get()));
      ffmpeg().av_packet_unref(packet_.get());
      if (!held_.back()) return encoderFail(error, "out of memory");
    }
    return writeHeld(frame == nullptr, error);
  }

  // A packet leaves once its duration is known: the time of the frame after
  // it, or the run's end.
  bool writeHeld(bool ending, std::string& error) {
    while (!held_.empty()) {
      AVPacket* p = held_.front().get();
      const auto next = std::upper_bound(times_.begin(), times_.end(), p->pts);
      if (next == times_.end() && !ending) break;
      const std::int64_t pts = p->pts;
      p->duration = (next == times_.end() ? end_ : *next) - pts;
      p->stream_index = stream_->index;
      ffmpeg().av_packet_rescale_ts(p, codec_->time_base, stream_->time_base);
      const int wrote = ffmpeg().av_interleaved_write_frame(format_.get(), p);
      if (const auto it = unwritten_.find(pts); it != unwritten_.end()) unwritten_.erase(it);
      held_.pop_front();
      if (wrote < 0) return encoderFail(error, averror(wrote));
      // Out of the buffer now, so a full disk ends the run at this frame.
      ffmpeg().avio_flush(format_->pb);
      if (format_->pb->error < 0) return encoderFail(error, averror(format_->pb->error));
    }
    // Times no packet can need any more: those before every frame not yet written.
    const std::int64_t oldest = unwritten_.empty() ? times_.back() : *unwritten_.begin();
    while (times_.size() > 1 && times_.front() < oldest) times_.pop_front();
    return true;
  }

  std::unique_ptr<AVFormatContext, FormatFree> format_;
  std::unique_ptr<AVCodecContext, CodecFree> codec_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  AVStream* stream_ = nullptr;
  int scale_ = kMp4Scale;
  // The encoder's thread's own: packets waiting for their durations, the
  // times of frames sent, in order, from the oldest a packet may still
  // need, and of those whose packets are not written yet (B-frames come late).
  std::deque<std::unique_ptr<AVPacket, PacketFree>> held_;
  std::deque<std::int64_t> times_;
  std::multiset<std::int64_t> unwritten_;
  // The machine's thread's own.
  std::int64_t timescale_ = 1, last_ = 0;
  double origin_ = 0;
  long frames_ = 0;
  // Shared, under mutex_: the screens waiting, the run's end, the first reason.
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::unique_ptr<Screen>> queue_;
  std::int64_t end_ = 0;
  bool ending_ = false, quit_ = false;
  std::string reason_;
  std::thread encoder_;
};

bool Video::open(const std::string& path, const Mp4Settings& s, std::string& error) {
  // The libraries' own notes would go to standard error; failures come back as reasons.
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  const AVCodec* x264 = ffmpeg().avcodec_find_encoder_by_name("libx264");
  if (!x264) {
    error = kNoX264;
    return false;
  }
  scale_ = s.scale;
  if (scale_ < 2 || scale_ % 2) {
    error = "the scale of an MP4's pixels is even: " + std::to_string(scale_);
    return false;
  }
  const int width = kVgaWidth * scale_, height = kVgaHeight * scale_;
  const int level = mp4Level(width, height, s.fps);
  if (level == 0) {
    error = "no H.264 level allows " + std::to_string(s.fps) + " frames a second at this size";
    return false;
  }
  // Ticks of a thousandth of a frame: the machine's frame k is at exactly 1000 k.
  timescale_ = 1000LL * std::max(1, s.fps);
  codec_.reset(ffmpeg().avcodec_alloc_context3(x264));
  frame_.reset(ffmpeg().av_frame_alloc());
  packet_.reset(ffmpeg().av_packet_alloc());
  AVFormatContext* format = nullptr;
  // "file:" so that a name with a colon is never taken for another protocol.
  if (ffmpeg().avformat_alloc_output_context2(&format, nullptr, "mp4", ("file:" + path).c_str()) <
          0 ||
      !codec_ || !frame_ || !packet_) {
    error = "out of memory";
    return false;
  }
  format_.reset(format);
  AVCodecContext* c = codec_.get();
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {1, static_cast<int>(timescale_)};
  c->framerate = {s.fps, 1};
  // A pixel 1.2 times taller than wide is shown 5/6 as wide as it is stored.
  const int g = std::gcd(s.pixelAspectNum, s.pixelAspectDen);
  c->sample_aspect_ratio = {s.pixelAspectDen / g, s.pixelAspectNum / g};
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->profile = FF_PROFILE_H264_HIGH;
  c->level = level;
  c->thread_count = kThreads;
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ffmpeg().av_opt_set(c->priv_data, "profile", "high", 0);
  ffmpeg().av_opt_set(c->priv_data, "preset", s.preset ? s.preset : kDefaultPreset, 0);
  const char* tune = s.tune ? s.tune : kDefaultTune;
  if (*tune) ffmpeg().av_opt_set(c->priv_data, "tune", tune, 0);
  ffmpeg().av_opt_set_double(c->priv_data, "crf", s.crf >= 0 ? s.crf : kDefaultCrf, 0);
  if (const int opened = ffmpeg().avcodec_open2(c, x264, nullptr); opened < 0) {
    error = "cannot start the H.264 encoder: " + averror(opened);
    return false;
  }
  frame_->format = c->pix_fmt;
  frame_->width = width;
  frame_->height = height;
  if (ffmpeg().av_frame_get_buffer(frame_.get(), 0) < 0) {
    error = "out of memory";
    return false;
  }
  stream_ = ffmpeg().avformat_new_stream(format, nullptr);
  if (!stream_ || ffmpeg().avcodec_parameters_from_context(stream_->codecpar, c) < 0) {
    error = "out of memory";
    return false;
  }
  stream_->time_base = c->time_base;
  stream_->sample_aspect_ratio = c->sample_aspect_ratio;
  // No version strings or dates: two runs of one command give the same bytes.
  format->flags |= AVFMT_FLAG_BITEXACT;
  if (const int opened = ffmpeg().avio_open(&format->pb, format->url, AVIO_FLAG_WRITE);
      opened < 0) {
    error = averror(opened);
    return false;
  }
  AVDictionary* options = nullptr;
  ffmpeg().av_dict_set(&options, "movflags", "+faststart", 0);
  FileSizeSignalHeld held;
  const int header = ffmpeg().avformat_write_header(format, &options);
  ffmpeg().av_dict_free(&options);
  if (header < 0) {
    error = averror(header);
    return false;
  }
  start();
  return true;
}

}  // namespace

bool mp4Available(std::string& why) {
  // FFmpeg is opened here, the first time a run records an MP4.
  if (!ffmpegLoad(why)) return false;
  if (ffmpeg().avcodec_find_encoder_by_name("libx264")) return true;
  why = kNoX264;
  return false;
}

std::unique_ptr<Mp4Video> mp4VideoCreate(const std::string& path, const Mp4Settings& settings,
                                         std::string& error) {
  if (!mp4Available(error)) return nullptr;
  auto video = std::make_unique<Video>();
  if (!video->open(path, settings, error)) return nullptr;
  return video;
}
