// PNG, decoded with libpng through handlers of our own: its errors and
// warnings become the reason instead of text on standard error, and a read
// past the end of the file is an error, never bytes left unset.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture_formats.h"

namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kIhdrEnd = 33;  // signature, IHDR's length, type, 13 bytes of data, CRC
// An ancillary chunk larger than this is refused by libpng before it takes memory for it.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

struct PngSource {
  PictureBytes in;
  std::size_t at = 0;
  bool cutShort = false;
  char message[256] = {};
};

void onRead(png_structp png, png_bytep into, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->in.size - source->at < count) {
    source->cutShort = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(into, source->in.data + source->at, count);
  source->at += count;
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
constexpr png_byte kSkipped[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf";

struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

bool decodePng(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error) {
  // The size from IHDR, before libpng is given the file.
  if (in.size < kIhdrEnd || std::memcmp(in.data + 12, "IHDR", 4) != 0) {
    error = in.size < kIhdrEnd ? "truncated: the PNG file ends inside its header"
                               : "corrupt PNG data: the file does not start with its header";
    return false;
  }
  if (!pictureSizeAllowed(pictureBe32(in.data + 16), pictureBe32(in.data + 20), limits, error))
    return false;

  PngSource source{in};
  PngHandles h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
  if (h.png) h.info = png_create_info_struct(h.png);
  if (!h.png || !h.info) {
    error = "out of memory while decoding";
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(h.png))) {
    error = source.cutShort ? "truncated: the PNG data ends before its last chunk"
                            : std::string("corrupt PNG data (") + source.message + ")";
    return false;
  }
  png_set_read_fn(h.png, &source, onRead);
  png_set_user_limits(h.png, static_cast<png_uint_32>(limits.maxSide),
                      static_cast<png_uint_32>(limits.maxSide));
  png_set_chunk_malloc_max(h.png, kMaxChunkBytes);
  png_set_keep_unknown_chunks(h.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);

  png_read_info(h.png, h.info);
  const png_uint_32 width = png_get_image_width(h.png, h.info);
  const png_uint_32 height = png_get_image_height(h.png, h.info);
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  // Every kind of PNG as 8-bit red, green, blue and alpha.
  png_set_expand(h.png);
  png_set_scale_16(h.png);
  png_set_gray_to_rgb(h.png);
  png_set_add_alpha(h.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(h.png);
  png_read_update_info(h.png, h.info);
  if (png_get_rowbytes(h.png, h.info) != 4 * static_cast<png_size_t>(width)) {
    error = "a PNG of a kind that cannot be read";
    return false;
  }
  pictureAllocate(out, static_cast<int>(width), static_cast<int>(height));
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = &out.rgba[4 * static_cast<std::size_t>(y) * width];
  png_read_image(h.png, rows.data());
  // The chunks after the pixels, to the end chunk: their CRCs checked too.
  png_read_end(h.png, nullptr);
  return true;
}
