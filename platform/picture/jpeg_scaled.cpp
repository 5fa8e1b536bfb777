#include "platform/picture/jpeg_scaled.h"

#include <jpeglib.h>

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

}  // namespace

bool decodeJpegScaled(const std::uint8_t* bytes, std::size_t size, int scale, ScaledJpeg& out,
                      std::string& error) {
  ErrorManager errors{};
  Decompressor d;
  d.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = leave;
  errors.manager.emit_message = quiet;
  // Nothing below that setjmp returns to owns memory the jump would leak:
  // the decompressor's own is freed by its destructor, and `out` is the caller's.
  if (setjmp(errors.back)) {
    error = errors.reason;
    return false;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&d.info, TRUE);
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) {
    error.clear();
    return false;
  }
  d.info.out_color_space = JCS_RGB;
  d.info.scale_num = 1;
  d.info.scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(&d.info);
  out.width = static_cast<int>(d.info.output_width);
  out.height = static_cast<int>(d.info.output_height);
  out.scale = scale;
  out.rgb.assign(3 * static_cast<std::size_t>(out.width) * out.height, 0);
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = out.rgb.data() + 3 * static_cast<std::size_t>(out.width) * d.info.output_scanline;
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}
