// The MP4 writer: FFmpeg's libx264 encoder and MP4 muxer. The colours are
// converted here, one table entry per DAC colour, since every screen pixel
// becomes a whole block of the picture planes.
#include "record/mp4.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <set>

#include "base/colour.h"
#include "ffmpeg_library.h"

namespace {

// Chosen by measurement (docs/recording.md): the smallest files that keep
// every frame of the demonstration at 40 dB or more against the exact frame
// (41.0 dB at the worst, 1.15 times the GIF's bytes for twice its frames).
// Tuned for PSNR: x264's psychovisual options spend bits on texture the
// scaled pixels do not have.
constexpr int kDefaultCrf = 17;
constexpr const char* kDefaultPreset = "slow";
constexpr const char* kDefaultTune = "psnr";
// A fixed number of encoder threads, so that two runs on any machine give the
// same bytes (x264's output depends on its thread count, not on timing).
constexpr int kThreads = 1;

constexpr const char* kNoX264 = "this build's FFmpeg has no H.264 encoder (libx264)";

constexpr int kWidth = kVgaWidth * kMp4Scale;
constexpr int kHeight = kVgaHeight * kMp4Scale;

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
Yuv toYuv(const VgaDacEntry& c) {
  const double r = dacTo8(c.red) / 255.0, g = dacTo8(c.green) / 255.0, b = dacTo8(c.blue) / 255.0;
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
// The muxer's context, with its file closed when it was opened.
struct FormatFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb) ffmpeg().avio_closep(&f->pb);
    ffmpeg().avformat_free_context(f);
  }
};

class Video : public Mp4Video {
 public:
  bool add(const std::uint8_t* pixels, const VgaDacEntry* dac, double seconds,
           std::string& error) override {
    if (!reason_.empty()) return fail(error, nullptr);
    if (frames_ == 0) origin_ = seconds;
    const std::int64_t pts = std::llround((seconds - origin_) * timescale_);
    if (frames_ > 0 && pts <= times_.back()) return true;
    if (ffmpeg().av_frame_make_writable(frame_.get()) < 0) return fail(error, "out of memory");
    fill(pixels, dac);
    frame_->pts = pts;
    times_.push_back(pts);
    unwritten_.insert(pts);
    ++frames_;
    return encode(frame_.get(), error);
  }

  bool finish(double seconds, std::string& error) override {
    if (!reason_.empty()) return fail(error, nullptr);
    if (frames_ == 0) return true;
    // The last frame stays up for at least one tick, until the run's end.
    end_ =
        std::max<std::int64_t>(times_.back() + 1, std::llround((seconds - origin_) * timescale_));
    if (!encode(nullptr, error)) return false;
    const int trailer = ffmpeg().av_write_trailer(format_.get());
    if (trailer < 0) return fail(error, averror(trailer).c_str());
    if (const int closed = ffmpeg().avio_closep(&format_->pb); closed < 0)
      return fail(error, averror(closed).c_str());
    return true;
  }

  long framesWritten() const override { return frames_; }

  bool open(const std::string& path, const Mp4Settings& s, std::string& error);

 private:
  bool fail(std::string& error, const char* why) {
    if (why && reason_.empty()) reason_ = *why ? why : "cannot write the video";
    error = reason_;
    return false;
  }

  // Every screen pixel as a 4 x 4 block of luma and a 2 x 2 block of each chroma plane.
  void fill(const std::uint8_t* pixels, const VgaDacEntry* dac) {
    Yuv table[256];
    for (int i = 0; i < 256; ++i) table[i] = toYuv(dac[i]);
    constexpr int kHalf = kMp4Scale / 2;
    for (int y = 0; y < kVgaHeight; ++y) {
      const std::uint8_t* row = pixels + y * kVgaWidth;
      std::uint8_t* luma = frame_->data[0] + y * kMp4Scale * frame_->linesize[0];
      std::uint8_t* cb = frame_->data[1] + y * kHalf * frame_->linesize[1];
      std::uint8_t* cr = frame_->data[2] + y * kHalf * frame_->linesize[2];
      for (int x = 0; x < kVgaWidth; ++x) {
        const Yuv c = table[row[x]];
        std::fill_n(luma + x * kMp4Scale, kMp4Scale, c.y);
        std::fill_n(cb + x * kHalf, kHalf, c.cb);
        std::fill_n(cr + x * kHalf, kHalf, c.cr);
      }
      for (int copy = 1; copy < kMp4Scale; ++copy)
        std::copy_n(luma, kWidth, luma + copy * frame_->linesize[0]);
      for (int copy = 1; copy < kHalf; ++copy) {
        std::copy_n(cb, kWidth / 2, cb + copy * frame_->linesize[1]);
        std::copy_n(cr, kWidth / 2, cr + copy * frame_->linesize[2]);
      }
    }
  }

  // Sends a frame (null: the end) and writes what the encoder gives back.
  bool encode(const AVFrame* frame, std::string& error) {
    int sent = ffmpeg().avcodec_send_frame(codec_.get(), frame);
    if (sent < 0) return fail(error, ("the encoder refused a frame: " + averror(sent)).c_str());
    for (;;) {
      const int got = ffmpeg().avcodec_receive_packet(codec_.get(), packet_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) return fail(error, ("the encoder failed: " + averror(got)).c_str());
      held_.emplace_back(ffmpeg().av_packet_clone(packet_.get()));
      ffmpeg().av_packet_unref(packet_.get());
      if (!held_.back()) return fail(error, "out of memory");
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
      if (wrote < 0) return fail(error, averror(wrote).c_str());
      // Out of the buffer now, so a full disk ends the run at this frame.
      ffmpeg().avio_flush(format_->pb);
      if (format_->pb->error < 0) return fail(error, averror(format_->pb->error).c_str());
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
  std::deque<std::unique_ptr<AVPacket, PacketFree>> held_;
  // The times of frames sent, in order, from the oldest a packet may still
  // need; and of those whose packets are not written yet (B-frames come late).
  std::deque<std::int64_t> times_;
  std::multiset<std::int64_t> unwritten_;
  std::int64_t timescale_ = 1, end_ = 0;
  double origin_ = 0;
  long frames_ = 0;
  std::string reason_;
};

bool Video::open(const std::string& path, const Mp4Settings& s, std::string& error) {
  // The libraries' own notes would go to standard error; failures come back as reasons.
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  const AVCodec* x264 = ffmpeg().avcodec_find_encoder_by_name("libx264");
  if (!x264) {
    error = kNoX264;
    return false;
  }
  const int level = mp4Level(kWidth, kHeight, s.fps);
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
  c->width = kWidth;
  c->height = kHeight;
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
  frame_->width = kWidth;
  frame_->height = kHeight;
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
  const int header = ffmpeg().avformat_write_header(format, &options);
  ffmpeg().av_dict_free(&options);
  if (header < 0) {
    error = averror(header);
    return false;
  }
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
