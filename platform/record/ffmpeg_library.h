// FFmpeg, opened when a run first records an MP4: the functions the MP4
// writer calls, from libavformat and the libraries it needs (libavcodec and
// libavutil, which the dynamic loader opens with it), in one table.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <string>

#include "base/shared_library.h"

// clang-format off
#define ROTOZOOM_FFMPEG_FUNCTIONS(X) \
  X(av_dict_free) \
  X(av_dict_set) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_get_buffer) \
  X(av_frame_make_writable) \
  X(av_interleaved_write_frame) \
  X(av_log_set_level) \
  X(av_opt_set) \
  X(av_opt_set_double) \
  X(av_packet_alloc) \
  X(av_packet_clone) \
  X(av_packet_free) \
  X(av_packet_rescale_ts) \
  X(av_packet_unref) \
  X(av_strerror) \
  X(av_write_trailer) \
  X(avcodec_alloc_context3) \
  X(avcodec_find_encoder_by_name) \
  X(avcodec_free_context) \
  X(avcodec_open2) \
  X(avcodec_parameters_from_context) \
  X(avcodec_receive_packet) \
  X(avcodec_send_frame) \
  X(avformat_alloc_output_context2) \
  X(avformat_free_context) \
  X(avformat_new_stream) \
  X(avformat_write_header) \
  X(avio_closep) \
  X(avio_flush) \
  X(avio_open)
// clang-format on

struct FfmpegFunctions {
  ROTOZOOM_FFMPEG_FUNCTIONS(ROTOZOOM_FUNCTION_POINTER)
};

// Opens FFmpeg once a process: false with a one-line reason that names the
// library missing.
bool ffmpegLoad(std::string& error);

// The table, once ffmpegLoad has succeeded.
const FfmpegFunctions& ffmpeg();
