#include "platform/picture/jpeg_scaled.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

int jpegScaleFor(double shownWidth, double shownHeight, int screenWidth, int screenHeight,
                 double perScreenPixel) {
  for (int scale = 8; scale > 1; scale /= 2)
    if (shownWidth / scale >= perScreenPixel * screenWidth &&
        shownHeight / scale >= perScreenPixel * screenHeight)
      return scale;
  return 1;
}

namespace {

// The decoder reports a fatal error by calling error_exit, which must not
// return: it jumps back to where the decoding started, with the reason.
struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char reason[JMSG_LENGTH_MAX];
};

[[noreturn]] void leave(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->reason);
  std::longjmp(e->back, 1);
}

void quiet(j_common_ptr, int) {}  // warnings, as a decoder's corrupt-data notes, pass

struct Decompressor {
  jpeg_decompress_struct info{};
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// The decoding itself, apart from the setjmp below, so that nothing it
// changes lives in the frame the decoder's errors jump back to.
bool decodeRows(jpeg_decompress_struct& info, const std::uint8_t* bytes, std::size_t size,
                int scale, int fromRow, int toRow, ScaledJpeg& out, std::string& error) {
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    error.clear();
    return false;
  }
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(&info);
  const int height = static_cast<int>(info.output_height);
  fromRow = std::clamp(fromRow, 0, height);
  toRow = std::clamp(toRow, fromRow, height);
  out.width = static_cast<int>(info.output_width);
  out.firstRow = fromRow;
  out.rows = toRow - fromRow;
  out.scale = scale;
  out.rgb.assign(3 * static_cast<std::size_t>(out.width) * out.rows, 0);
#ifdef LIBJPEG_TURBO_VERSION
  if (fromRow > 0) jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(fromRow));
#else
  std::vector<std::uint8_t> skipped(3 * static_cast<std::size_t>(out.width));
  for (JSAMPROW row = skipped.data(); static_cast<int>(info.output_scanline) < fromRow;)
    jpeg_read_scanlines(&info, &row, 1);
#endif
  while (static_cast<int>(info.output_scanline) < toRow) {
    JSAMPROW row = out.rgb.data() + 3 * static_cast<std::size_t>(out.width) *
                                        (info.output_scanline - static_cast<JDIMENSION>(fromRow));
    jpeg_read_scanlines(&info, &row, 1);
  }
  // The rows below are not shown: the decoder stops here.
  jpeg_abort_decompress(&info);
  return true;
}

}  // namespace

bool decodeJpegScaled(const std::uint8_t* bytes, std::size_t size, int scale, int fromRow,
                      int toRow, ScaledJpeg& out, std::string& error) {
  ErrorManager errors{};
  Decompressor d;
  d.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = leave;
  errors.manager.emit_message = quiet;
  // The decoder's own memory is freed by the destructor, after a jump too,
  // and `out` is the caller's: the jump leaks nothing.
  if (setjmp(errors.back)) {
    error = errors.reason;
    return false;
  }
  return decodeRows(d.info, bytes, size, scale, fromRow, toRow, out, error);
}
