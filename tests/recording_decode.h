// Recordings read back with the formats' own decoders, for the tests and the
// recording benchmark: libwebp's animation decoder for WebP, FFmpeg's demuxer
// and H.264 decoder for MP4. Each needs its library (ROTOZOOM_DECODE_WEBP,
// ROTOZOOM_DECODE_MP4).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine/vga.h"

#if ROTOZOOM_DECODE_WEBP
#include <webp/demux.h>
#endif
#if ROTOZOOM_DECODE_MP4
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

namespace recording {

// A frame as a screen shows it: 8-bit RGB, row by row, and when it starts
// and how long it stays, in seconds from the first.
struct Frame {
  double start = 0, duration = 0;
  std::vector<std::uint8_t> rgb;
};

// The machine's screen as RGB (the DAC widened), each pixel `scale` x `scale`.
inline std::vector<std::uint8_t> screenRgb(const std::uint8_t* pixels, const VgaDacEntry* dac,
                                           int scale = 1) {
  const int width = kVgaWidth * scale;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * kVgaHeight * scale * 3);
  for (int y = 0; y < kVgaHeight * scale; ++y)
    for (int x = 0; x < width; ++x) {
      const VgaDacEntry c = dac[pixels[(y / scale) * kVgaWidth + x / scale]];
      std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      out[0] = vgaIntensity8(c.red);
      out[1] = vgaIntensity8(c.green);
      out[2] = vgaIntensity8(c.blue);
    }
  return rgb;
}

// PSNR in dB of two 8-bit pictures of the same size (99 when equal).
inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#if ROTOZOOM_DECODE_WEBP
struct Webp {
  int width = 0, height = 0, loops = -1;
  std::vector<Frame> frames;
};

// Every frame as the animation decoder composes it, with its timestamps.
inline bool decodeWebp(const std::string& path, Webp& out, std::string& error) {
  const std::vector<std::uint8_t> bytes = readFile(path);
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    error = path + ": not an animated WebP libwebp can read";
    return false;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  out.loops = static_cast<int>(info.loop_count);
  int previousEnd = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba;
    int end;  // the decoder gives each frame's end time, in milliseconds
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      error = path + ": a frame does not decode";
      WebPAnimDecoderDelete(decoder);
      return false;
    }
    Frame f;
    f.start = previousEnd / 1000.0;
    f.duration = (end - previousEnd) / 1000.0;
    previousEnd = end;
    f.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (std::size_t i = 0; i < f.rgb.size() / 3; ++i) {
      std::memcpy(&f.rgb[i * 3], rgba + i * 4, 3);
      if (rgba[i * 4 + 3] != 255) f.rgb[i * 3] ^= 1;  // a pixel not opaque never matches
    }
    out.frames.push_back(std::move(f));
  }
  WebPAnimDecoderDelete(decoder);
  return true;
}
#endif

#if ROTOZOOM_DECODE_MP4
struct Mp4 {
  int width = 0, height = 0, profile = 0, level = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVRational sampleAspect{0, 1};
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  double duration = 0;  // of the stream, to the end of its last frame
  std::string boxes;    // the file's top-level boxes in order: "ftyp moov mdat"
  std::vector<Frame> frames;
};

// BT.709 limited range to RGB, each chroma sample for its 2 x 2 pixels, as a
// simple player shows it.
inline void yuvToRgb(const AVFrame* f, std::vector<std::uint8_t>& rgb) {
  rgb.resize(static_cast<std::size_t>(f->width) * f->height * 3);
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      const double luma = (f->data[0][y * f->linesize[0] + x] - 16) / 219.0;
      const double cb = (f->data[1][(y / 2) * f->linesize[1] + x / 2] - 128) / 224.0;
      const double cr = (f->data[2][(y / 2) * f->linesize[2] + x / 2] - 128) / 224.0;
      const double r = luma + 1.5748 * cr, b = luma + 1.8556 * cb;
      const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
      std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * f->width + x) * 3];
      const double c[] = {r, g, b};
      for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(c[i] * 255), 0L, 255L));
    }
}

inline std::string topLevelBoxes(const std::vector<std::uint8_t>& bytes) {
  std::string boxes;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::uint64_t size = static_cast<std::uint64_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                         bytes[at + 2] << 8 | bytes[at + 3];
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | bytes[at + 8 + i];
    }
    if (!boxes.empty()) boxes += ' ';
    boxes.append(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// Every frame in presentation order, with its start, and what the stream
// says of itself.
inline bool decodeMp4(const std::string& path, Mp4& out, std::string& error) {
  out.boxes = topLevelBoxes(readFile(path));
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    error = path + ": FFmpeg cannot open it";
    if (format) avformat_close_input(&format);
    return false;
  }
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    error = path + ": no video stream";
    avformat_close_input(&format);
    return false;
  }
  const AVStream* stream = format->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  out.width = par->width;
  out.height = par->height;
  out.profile = par->profile;
  out.level = par->level;
  out.format = static_cast<AVPixelFormat>(par->format);
  out.sampleAspect = par->sample_aspect_ratio;
  out.colorspace = par->color_space;
  out.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  out.range = par->color_range;
  const AVCodec* h264 = avcodec_find_decoder(par->codec_id);
  AVCodecContext* codec = h264 ? avcodec_alloc_context3(h264) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = codec && packet && frame && avcodec_parameters_to_context(codec, par) >= 0 &&
            avcodec_open2(codec, h264, nullptr) >= 0;
  const double tick = av_q2d(stream->time_base);
  auto drain = [&] {
    while (avcodec_receive_frame(codec, frame) >= 0) {
      Frame f;
      f.start = frame->best_effort_timestamp * tick;
      yuvToRgb(frame, f.rgb);
      out.frames.push_back(std::move(f));
      av_frame_unref(frame);
    }
  };
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) ok = avcodec_send_packet(codec, packet) >= 0;
    av_packet_unref(packet);
    if (ok) drain();
  }
  if (ok) {
    avcodec_send_packet(codec, nullptr);
    drain();
  }
  if (!ok) error = path + ": the stream does not decode";
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  std::sort(out.frames.begin(), out.frames.end(),
            [](const Frame& a, const Frame& b) { return a.start < b.start; });
  return ok;
}
#endif

}  // namespace recording
