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

#include <csetjmp>
#include <cstring>

#include "picture_formats.h"

namespace {

// More scans than any encoder writes (a progressive file has about ten): a
// file of thousands of tiny scans would take minutes to decode.
constexpr int kMaxScans = 500;
// libjpeg's own memory, beyond the rows it hands out: the coefficients of a
// progressive picture at the size limit fit.
constexpr long kMaxLibraryBytes = 512L * 1024 * 1024;

// The size from the first frame header, and whether the data reaches the
// end-of-image marker; outside segments only entropy-coded data lies between
// markers, so the walk skips to the next 0xFF.
bool walkMarkers(const PictureBytes& b, long& width, long& height, std::string& error) {
  const std::uint8_t* d = b.data;
  const std::size_t n = b.size;
  bool sized = false;
  std::size_t i = 2;
  for (;;) {
    while (i < n && d[i] != 0xFF) ++i;
    while (i < n && d[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) break;
    const std::uint8_t marker = d[i++];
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
    if (i + 2 > n) break;
    const std::size_t length = pictureBe16(d + i);
    if (length < 2) {
      error = "corrupt JPEG data (a marker segment of length " + std::to_string(length) + ")";
      return false;
    }
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !sized) {
      if (i + 7 > n) break;
      height = pictureBe16(d + i + 3);
      width = pictureBe16(d + i + 5);
      sized = true;
    }
    i += length;
  }
  error = "truncated: the JPEG data ends before its end marker";
  return false;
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

}  // namespace

int jpegScaleFor(double shownWidth, double shownHeight, int screenWidth, int screenHeight,
                 double perScreenPixel) {
  for (int scale = 8; scale > 1; scale /= 2)
    if (shownWidth / scale >= perScreenPixel * screenWidth &&
        shownHeight / scale >= perScreenPixel * screenHeight)
      return scale;
  return 1;
}

bool decodeJpeg(const PictureBytes& in, const PictureLimits& limits,
                const PictureScaleFor& scaleFor, DecodedPicture& out, std::string& error) {
  long width = 0, height = 0;
  if (!walkMarkers(in, width, height, error)) return false;
  if (!pictureSizeAllowed(width, height, limits, error)) return false;

  JpegErrors errors{};
  Decompressor d;
  d.cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onError;
  errors.manager.emit_message = onMessage;
  errors.manager.output_message = [](j_common_ptr) {};
  jpeg_progress_mgr progress{};
  progress.progress_monitor = onProgress;
  if (setjmp(errors.jump)) {
    error = std::string("corrupt JPEG data (") + errors.message + ")";
    return false;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.progress = &progress;
  d.cinfo.mem->max_memory_to_use = kMaxLibraryBytes;
  jpeg_mem_src(&d.cinfo, in.data, static_cast<unsigned long>(in.size));
  jpeg_read_header(&d.cinfo, TRUE);
  if (!pictureSizeAllowed(d.cinfo.image_width, d.cinfo.image_height, limits, error)) return false;
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Scaled decoding is the inverse transform at 1/2, 1/4 or 1/8 of each
  // block's size: every coefficient is still read, so damage is found alike.
  if (scaleFor) {
    const int scale =
        scaleFor(static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height));
    if (scale == 2 || scale == 4 || scale == 8) {
      d.cinfo.scale_num = 1;
      d.cinfo.scale_denom = static_cast<unsigned>(scale);
      out.scale = scale;
    }
  }
  jpeg_start_decompress(&d.cinfo);
  const unsigned w = d.cinfo.output_width;
  pictureAllocate(out, static_cast<int>(w), static_cast<int>(d.cinfo.output_height));
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = &out.rgba[4 * static_cast<std::size_t>(d.cinfo.output_scanline) * w];
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) break;
    if (cmyk) cmykToRgba(row, row, w, d.cinfo.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&d.cinfo);
  if (errors.manager.num_warnings > 0) {
    error = errors.firstWarningCode == JWRN_JPEG_EOF
                ? std::string("truncated: the JPEG data ends early")
                : std::string("corrupt JPEG data (") + errors.firstWarning + ")";
    return false;
  }
  return true;
}
