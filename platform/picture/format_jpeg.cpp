// JPEG, sized by a walk over its markers and decoded with libjpeg. libjpeg
// calls damage it can get past a warning (a cut-off stream filled with grey,
// a bad Huffman code, bytes where a marker should be); here every warning
// about the coded data refuses the file, with libjpeg's text as the reason,
// and none is printed.
// clang-format off
#include <cstdio>  // before libjpeg's headers, which use FILE and size_t
#include <jerror.h>
#include <jpeglib.h>
// clang-format on
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "exif.h"
#include "picture_formats.h"

namespace {

// More scans than any encoder writes (a progressive file has about ten, and
// libjpeg's own tools write at most 100): each scan walks every coefficient
// it refines, about 4 ms over a 4000 x 3000 photograph, so a file of
// hundreds of scans would take seconds.
constexpr int kMaxScans = 100;
// libjpeg's own memory, beyond the rows it hands out: the coefficients of a
// progressive picture at the size limit fit (a JPEG of more than one scan is
// decoded from all of them, two bytes each, held until the last scan is read:
// 3 bytes a pixel at 4:2:0, 4 at 4:2:2, 6 at 4:4:4).
constexpr long kMaxLibraryBytes = 512L * 1024 * 1024;
// A picture of this many pixels or more, of one scan and decoded whole, is
// decoded in parts at once, each by a decoder of its own: below it the
// threads' start costs more than they save.
constexpr long kSplitPixels = 2L * 1024 * 1024;
constexpr int kParts = 3;
// Each thread's stack takes 8 MiB of address space: where that is bounded
// (`ulimit -v`), the parts' four more threads are started only where they
// leave this much of it beside them.
constexpr unsigned long kRoomBesideParts = 16UL << 20;
// The parts read the coded data above them again, about half as much work
// again in all: they finish sooner only where they run side by side. With
// one or two processors a 4000 x 3000 photograph took 1.5 and 1.25 times
// as long in parts as in one; with three about the same, with four 0.82.
constexpr int kProcessorsForParts = 3;
// Of a whole decode of one scan, the share that reads the coded data (the
// rest transforms the blocks and makes them colours): about 0.6 for a
// photograph (`djpeg -skip` of nearly all the rows against the whole).
constexpr double kReadShare = 0.6;

// The file's bytes in order, a buffer at a time, for the walk over its markers.
class ByteStream {
 public:
  explicit ByteStream(PictureInput& in) : in_(in), buffer_(64 * 1024) { in_.seek(2); }
  int next() {
    if (at_ == size_) {
      size_ = in_.read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (size_ == 0) return -1;
    }
    return buffer_[at_++];
  }
  // The next 0xFF on, or -1 where the file ends first: the walk passes over
  // megabytes of coded data, so a buffer is searched at once, not byte by byte.
  int nextFF() {
    for (;;) {
      if (at_ < size_) {
        const void* ff = std::memchr(buffer_.data() + at_, 0xFF, size_ - at_);
        if (ff) {
          at_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - buffer_.data()) + 1;
          return 0xFF;
        }
      }
      size_ = in_.read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (size_ == 0) return -1;
    }
  }
  // False where the file ends first.
  bool skip(std::size_t count) {
    const std::size_t here = std::min(count, size_ - at_);
    at_ += here;
    count -= here;
    if (count == 0) return true;
    const std::size_t to = in_.position() + count;
    if (to > in_.size()) return false;
    in_.seek(to);
    return true;
  }

 private:
  PictureInput& in_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, size_ = 0;
};

// The size from the first frame header, and whether the data reaches the
// end-of-image marker; outside segments only entropy-coded data lies between
// markers, so the walk skips to the next 0xFF.
bool walkMarkers(PictureInput& in, long& width, long& height, std::string& error) {
  ByteStream d(in);
  bool sized = false;
  int c = 0;
  for (;;) {
    c = d.nextFF();
    while (c == 0xFF) c = d.next();  // fill bytes
    if (c < 0) break;
    const std::uint8_t marker = static_cast<std::uint8_t>(c);
    if (marker == 0xD9) {  // end of image
      if (sized) return true;
      error = "corrupt JPEG data: no frame header";
      return false;
    }
    // A stuffed zero inside entropy-coded data, restart markers, TEM: no length follows.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker < 0xC0) {  // reserved: where one shows, the coded data is damaged
      char text[80];
      std::snprintf(text, sizeof text, "corrupt JPEG data (a reserved marker 0xFF%02X)", marker);
      error = text;
      return false;
    }
    const int high = d.next(), low = d.next();
    if (low < 0) break;
    const std::size_t length = static_cast<std::size_t>(high << 8 | low);
    if (length < 2) {
      error = "corrupt JPEG data (a marker segment of length " + std::to_string(length) + ")";
      return false;
    }
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    std::size_t rest = length - 2;
    if (frame && !sized) {
      int f[5];
      for (int& b : f) b = d.next();
      if (f[4] < 0) break;
      height = f[1] << 8 | f[2];
      width = f[3] << 8 | f[4];
      sized = true;
      rest = rest >= 5 ? rest - 5 : 0;
    }
    if (!d.skip(rest)) break;
  }
  error = "truncated: the JPEG data ends before its end marker";
  return false;
}

// libjpeg's source: the file a buffer at a time; past its end, an end marker
// and a warning, which refuses the file.
struct JpegSource {
  jpeg_source_mgr manager;
  PictureInput* in;
  std::vector<std::uint8_t> buffer;
};

boolean fillBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  std::size_t n = source->in->read(source->buffer.data(), source->buffer.size());
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    n = 2;
  }
  source->manager.next_input_byte = source->buffer.data();
  source->manager.bytes_in_buffer = n;
  return TRUE;
}

void skipData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& m = *cinfo->src;
  while (count > static_cast<long>(m.bytes_in_buffer)) {
    count -= static_cast<long>(m.bytes_in_buffer);
    fillBuffer(cinfo);
  }
  if (count > 0) {
    m.next_input_byte += count;
    m.bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

void useSource(j_decompress_ptr cinfo, JpegSource& source, PictureInput& in) {
  source.in = &in;
  source.buffer.resize(64 * 1024);
  in.seek(0);
  source.manager.init_source = [](j_decompress_ptr) {};
  source.manager.fill_input_buffer = fillBuffer;
  source.manager.skip_input_data = skipData;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = [](j_decompress_ptr) {};
  source.manager.bytes_in_buffer = 0;
  source.manager.next_input_byte = nullptr;
  cinfo->src = &source.manager;
}

// The orientation in the first EXIF segment, where there is one.
int orientationOf(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return exifOrientation(m->data, m->data_length);
  return 1;
}

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char firstWarning[JMSG_LENGTH_MAX];
  int firstWarningCode;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings about what lies beside the picture (an unknown colour transform
// or JFIF revision, a broken colour profile, odd but unused scan fields):
// the pixels are read whole all the same.
bool aboutTheMetadata(int code) {
  return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC ||
         code == JWRN_NOT_SEQUENTIAL;
}

// Level -1 is a warning (the data is damaged); higher levels are traces.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || aboutTheMetadata(cinfo->err->msg_code)) return;
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (cinfo->err->num_warnings++ == 0) {
    (*cinfo->err->format_message)(cinfo, errors->firstWarning);
    errors->firstWarningCode = cinfo->err->msg_code;
  }
}

void onProgress(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
  std::longjmp(errors->jump, 1);
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

// Red, green and blue of CMYK as stored: Adobe's files store each ink inverted.
void cmykToRgba(const std::uint8_t* cmyk, std::uint8_t* rgba, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
    const unsigned k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? cmyk[c] : 255 - cmyk[c];
      rgba[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
    rgba[3] = 255;
  }
}

// One decompressor over the file, with the handlers above. A jump back to
// setjmp(errors.jump) is an error; the warnings are counted.
struct JpegReader {
  JpegErrors errors{};
  Decompressor d;
  JpegSource source{};
  jpeg_progress_mgr progress{};
  bool cmyk = false;
};

// The header read. Where there is a sink, `shape` is filled in from it, at
// the scale the sink asks for; otherwise shape.scale is the scale to use,
// and shape.bytes 1 where a grey picture is to come grey.
void readHeader(JpegReader& r, PictureInput& in, PictureRowSink* sink, PictureShape& shape) {
  r.d.cinfo.err = jpeg_std_error(&r.errors.manager);
  r.errors.manager.error_exit = onError;
  r.errors.manager.emit_message = onMessage;
  r.errors.manager.output_message = [](j_common_ptr) {};
  r.progress.progress_monitor = onProgress;
  jpeg_create_decompress(&r.d.cinfo);
  r.d.cinfo.progress = &r.progress;
  r.d.cinfo.mem->max_memory_to_use = kMaxLibraryBytes;
  useSource(&r.d.cinfo, r.source, in);
  if (sink) jpeg_save_markers(&r.d.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&r.d.cinfo, TRUE);
  r.cmyk = r.d.cinfo.jpeg_color_space == JCS_CMYK || r.d.cinfo.jpeg_color_space == JCS_YCCK;
  // Grey as it is stored (libjpeg's red, green and blue of it are copies).
  const bool grey =
      r.d.cinfo.jpeg_color_space == JCS_GRAYSCALE && (sink ? sink->takesGrey() : shape.bytes == 1);
  r.d.cinfo.out_color_space = r.cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  if (sink) {
    shape.fullWidth = static_cast<int>(r.d.cinfo.image_width);
    shape.fullHeight = static_cast<int>(r.d.cinfo.image_height);
    shape.orientation = orientationOf(&r.d.cinfo);
    shape.bytes = r.cmyk ? 4 : grey ? 1 : 3;
    // Scaled decoding is the inverse transform at 1/2, 1/4 or 1/8 of each
    // block's size: every coefficient is still read, so damage is found alike.
    const int scale = sink->scaleFor(shape.fullWidth, shape.fullHeight, shape.orientation);
    shape.scale = scale == 2 || scale == 4 || scale == 8 ? scale : 1;
  }
  if (shape.scale > 1) {
    r.d.cinfo.scale_num = 1;
    r.d.cinfo.scale_denom = static_cast<unsigned>(shape.scale);
  }
}

// The rows the sink wants handed to it, the others passed over: those
// above are still read (damage is found alike), but not transformed or
// coloured; those below are not read at all. False where `stop` is set.
bool readRows(JpegReader& r, PictureRowSink& sink, std::vector<std::uint8_t>& line,
              const std::atomic<bool>* stop) {
  jpeg_decompress_struct& cinfo = r.d.cinfo;
  const unsigned w = cinfo.output_width;
  const int height = static_cast<int>(cinfo.output_height);
  line.resize(4 * static_cast<std::size_t>(w));  // CMYK, made RGBA in place; or RGB, or grey
  int first = 0, last = height - 1;
  sink.rowsWanted(first, last);
  while (cinfo.output_scanline < cinfo.output_height) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    const int y = static_cast<int>(cinfo.output_scanline);
    if (y < first || y > last) {
      const int until = y < first ? first : height;
      const int n =
          static_cast<int>(jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(until - y)));
      if (n <= 0) break;
      sink.skipped(n);
      continue;
    }
    JSAMPROW row = line.data();
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (r.cmyk) cmykToRgba(row, row, w, cinfo.saw_Adobe_marker);
    sink.row(row);
  }
  return true;
}

// After the last row: the first warning about the data, as the reason.
bool endReading(JpegReader& r, std::string& error) {
  jpeg_finish_decompress(&r.d.cinfo);
  if (r.errors.manager.num_warnings == 0) return true;
  error = r.errors.firstWarningCode == JWRN_JPEG_EOF
              ? std::string("truncated: the JPEG data ends early")
              : std::string("corrupt JPEG data (") + r.errors.firstWarning + ")";
  return false;
}

// The processors this process may run on (`taskset` and cgroups' cpusets
// narrow them), rather than all the machine has.
int processorsToRunOn() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// Whether the address space has room for the parts' threads.
bool roomForParts() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  if (!(statm >> pages)) return false;
  const unsigned long used = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  const unsigned long threads = 2 * (kParts - 1) * (8UL << 20);
  return limit.rlim_cur > used + threads + kRoomBesideParts;
}

// A lower part's rows, by a decoder of their own on a thread of its own:
// every row above is read too (not transformed), as by one decoder of them
// all, so any damage that one would find, this finds.
class LowerDecoder {
 public:
  LowerDecoder(const PictureInput& in, const PictureShape& shape, PictureRowSink& sink)
      : in_(in), scale_(shape.scale), bytes_(shape.bytes), sink_(sink) {
    try {
      thread_ = std::thread([this] { ok_ = run(); });
    } catch (const std::system_error&) {
      // No thread to be had (an address space bounded tight): decoded in end().
    }
  }
  ~LowerDecoder() { end(); }
  // Done: false, with the reason, where it found the file damaged.
  bool end(std::string* error = nullptr) {
    if (!ended_) {
      if (thread_.joinable())
        thread_.join();
      else
        ok_ = stop_ || run();
      ended_ = true;
    }
    if (!ok_ && error) *error = error_;
    return ok_;
  }
  void stop() { stop_ = true; }

 private:
  bool run() {
    try {
      return decode();
    } catch (const std::bad_alloc&) {
      error_ = "out of memory while decoding";
      return false;
    }
  }
  bool decode() {
    JpegReader r;
    std::vector<std::uint8_t> line;
    PictureShape shape;
    shape.scale = scale_;
    shape.bytes = bytes_;
    if (setjmp(r.errors.jump)) {
      error_ = std::string("corrupt JPEG data (") + r.errors.message + ")";
      return false;
    }
    readHeader(r, in_, nullptr, shape);
    jpeg_start_decompress(&r.d.cinfo);
    // Stopped: the upper decoder failed, and gives the reason.
    if (!readRows(r, sink_, line, &stop_)) return true;
    return endReading(r, error_);
  }

  PictureInput in_;  // its own position; read by pread, or from memory
  int scale_, bytes_;
  PictureRowSink& sink_;
  std::atomic<bool> stop_{false};
  bool ok_ = false, ended_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace

int jpegScaleFor(double shownWidth, double shownHeight, int screenWidth, int screenHeight,
                 double perScreenPixel) {
  for (int scale = 8; scale > 1; scale /= 2)
    if (shownWidth / scale >= perScreenPixel * screenWidth &&
        shownHeight / scale >= perScreenPixel * screenHeight)
      return scale;
  return 1;
}

bool decodeJpeg(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
                std::string& error) {
  long width = 0, height = 0;
  if (!walkMarkers(in, width, height, error)) {
    if (!in.failed().empty()) error = in.failed();
    return false;
  }
  if (!pictureSizeAllowed(width, height, limits, error)) return false;

  JpegReader r;
  std::vector<std::uint8_t> line;
  PictureShape shape;
  std::deque<LowerDecoder> lower;
  const auto stopLower = [&lower] {
    for (LowerDecoder& part : lower) part.stop();
  };
  if (setjmp(r.errors.jump)) {
    error = std::string("corrupt JPEG data (") + r.errors.message + ")";
    stopLower();
    return false;
  }
  const PictureInput whole = in;  // at the start, for the lower parts' decoders
  readHeader(r, in, &sink, shape);
  if (!pictureSizeAllowed(r.d.cinfo.image_width, r.d.cinfo.image_height, limits, error))
    return false;
  jpeg_start_decompress(&r.d.cinfo);
  shape.width = static_cast<int>(r.d.cinfo.output_width);
  shape.height = static_cast<int>(r.d.cinfo.output_height);
  shape.heldWhole = jpeg_has_multiple_scans(&r.d.cinfo);
  if (!sink.begin(shape, error)) return false;
  // A picture of one scan, decoded whole and large, is decoded in parts at
  // once, the upper rows here and each lower part on a thread of its own.
  // Each part's decoder reads the coded data of the rows above it as well
  // (there is no other way to find where its own begin), so the parts are
  // shorter further down, each taking as long as the one above: the rows'
  // transforms and colours are shared out, their reading is not. A picture
  // of several scans holds all its coefficients, which a second decoder
  // would double.
  if (!jpeg_has_multiple_scans(&r.d.cinfo) && shape.scale == 1 &&
      static_cast<long>(shape.width) * shape.height >= kSplitPixels &&
      processorsToRunOn() >= kProcessorsForParts && roomForParts()) {
    std::vector<double> shares;
    for (int k = 0; k < kParts; ++k) shares.push_back(std::pow(1 - kReadShare, k));
    const auto parts = sink.lowerParts(shares);
    for (PictureRowSink* part : parts) lower.emplace_back(whole, shape, *part);
  }
  readRows(r, sink, line, nullptr);
  if (!endReading(r, error)) {
    stopLower();
    return false;
  }
  // The first part that found damage found it first in the file.
  bool ok = true;
  for (LowerDecoder& part : lower) ok = ok && part.end(&error);
  for (LowerDecoder& part : lower) part.end();
  return ok;
}
