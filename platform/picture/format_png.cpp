// PNG, decoded with libpng through handlers of our own: its errors and
// warnings become the reason instead of text on standard error, and a read
// past the end of the file is an error, never bytes left unset.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exif.h"
#include "picture_formats.h"

namespace {

constexpr std::size_t kIhdrEnd = 33;  // signature, IHDR's length, type, 13 bytes of data, CRC
// An ancillary chunk larger than this is refused by libpng before it takes memory for it.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

// An interlaced picture comes in seven passes over the whole of it; one
// larger than this is decoded once for each band of rows this holds.
constexpr std::size_t kBandBytes = 24 * 1024 * 1024;

struct PngSource {
  PictureInput& in;
  bool cutShort = false;
  char message[256] = {};
};

void onRead(png_structp png, png_bytep into, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->in.read(into, count) < count) {
    source->cutShort = true;
    png_error(png, "the file ends early");
  }
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are about ancillary data (a colour profile, a damaged text chunk),
// which the picture does not need.
void onWarning(png_structp, png_const_charp) {}

// Chunks that hold nothing the picture needs, skipped unread: no text to
// inflate, no colour profile.
constexpr png_byte kSkipped[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT";

struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// One decode of the file from its start: every row handed to `sink`, or, for
// an interlaced picture, the rows [bandStart, bandStart + bandRows) kept in
// `band` (the others go through a row of scratch).
bool decodeOnce(PictureInput& in, const PictureLimits& limits, PictureRowSink* sink, int bandStart,
                int bandRows, std::vector<std::uint8_t>& band, PictureShape& shape,
                bool& interlaced, std::string& error) {
  in.seek(0);
  PngSource source{in};
  PngHandles h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
  if (h.png) h.info = png_create_info_struct(h.png);
  if (!h.png || !h.info) {
    error = "out of memory while decoding";
    return false;
  }
  std::vector<png_byte> line;
  if (setjmp(png_jmpbuf(h.png))) {
    error = source.cutShort ? "truncated: the PNG data ends before its last chunk"
                            : std::string("corrupt PNG data (") + source.message + ")";
    if (!in.failed().empty()) error = in.failed();
    return false;
  }
  png_set_read_fn(h.png, &source, onRead);
  png_set_user_limits(h.png, static_cast<png_uint_32>(limits.maxSide),
                      static_cast<png_uint_32>(limits.maxSide));
  png_set_chunk_malloc_max(h.png, kMaxChunkBytes);
  png_set_keep_unknown_chunks(h.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);

  png_read_info(h.png, h.info);
  const png_uint_32 width = png_get_image_width(h.png, h.info);
  const png_uint_32 height = png_get_image_height(h.png, h.info);
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  interlaced = png_get_interlace_type(h.png, h.info) != PNG_INTERLACE_NONE;
  shape.width = shape.fullWidth = static_cast<int>(width);
  shape.height = shape.fullHeight = static_cast<int>(height);
  png_uint_32 exifSize = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(h.png, h.info, &exifSize, &exif) != 0 && exif)
    shape.orientation = exifOrientation(exif, exifSize);
  // Every kind of PNG as 8-bit red, green, blue, and alpha where it has any.
  const bool alpha = (png_get_color_type(h.png, h.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                     png_get_valid(h.png, h.info, PNG_INFO_tRNS) != 0;
  shape.bytes = alpha ? 4 : 3;
  png_set_expand(h.png);
  png_set_scale_16(h.png);
  png_set_gray_to_rgb(h.png);
  if (alpha) png_set_add_alpha(h.png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(h.png);
  png_read_update_info(h.png, h.info);
  const std::size_t rowBytes = static_cast<std::size_t>(shape.bytes) * width;
  if (png_get_rowbytes(h.png, h.info) != rowBytes) {
    error = "a PNG of a kind that cannot be read";
    return false;
  }
  line.resize(rowBytes);
  if (sink && !interlaced) {
    if (!sink->begin(shape, error)) return false;
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(h.png, line.data(), nullptr);
      sink->row(line.data());
    }
  } else if (sink) {
    // Interlaced: the size known, the caller decodes it band by band.
    return true;
  } else {
    band.assign(rowBytes * static_cast<std::size_t>(bandRows), 0);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        const long k = static_cast<long>(y) - bandStart;
        png_read_row(h.png, k >= 0 && k < bandRows ? &band[k * rowBytes] : line.data(), nullptr);
      }
  }
  // The chunks after the pixels, to the end chunk: their CRCs checked too.
  png_read_end(h.png, nullptr);
  return true;
}

}  // namespace

bool decodePng(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error) {
  // The size from IHDR, before libpng is given the file.
  std::uint8_t header[kIhdrEnd];
  if (!in.readAt(0, header, kIhdrEnd) || std::memcmp(header + 12, "IHDR", 4) != 0) {
    error = in.size() < kIhdrEnd ? "truncated: the PNG file ends inside its header"
                                 : "corrupt PNG data: the file does not start with its header";
    return false;
  }
  if (!pictureSizeAllowed(pictureBe32(header + 16), pictureBe32(header + 20), limits, error))
    return false;
  PictureShape shape;
  bool interlaced = false;
  std::vector<std::uint8_t> band;
  if (!decodeOnce(in, limits, &sink, 0, 0, band, shape, interlaced, error)) return false;
  if (!interlaced) return true;
  const std::size_t rowBytes = static_cast<std::size_t>(shape.bytes) * shape.width;
  const int bandRows =
      static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, shape.height));
  bool begun = false;
  for (int start = 0; start < shape.height; start += bandRows) {
    const int rows = std::min(bandRows, shape.height - start);
    if (!decodeOnce(in, limits, nullptr, start, rows, band, shape, interlaced, error)) return false;
    if (!begun && !sink.begin(shape, error)) return false;
    begun = true;
    for (int k = 0; k < rows; ++k) sink.row(&band[k * rowBytes]);
  }
  return true;
}
