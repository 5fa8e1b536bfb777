// The recorder's indexed PNG files (libpng), written and read back; reasons
// go back to the caller, never to standard error.
#include "record/png.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/colour.h"
#include "base/file.h"
#include "record/names.h"

namespace {

// libpng's own handlers print to standard error; here the reason goes back to
// the caller, with the errno of a write that failed.
struct PngWriter {
  std::FILE* file;
  // Stays 0 unless a write comes up short; failWith then gives its strerror text in place of the
  // general reason.
  int writeErrno = 0;
};

// libpng needs an error handler that never returns. This one jumps back to the setjmp in the
// writer, which frees both structs and gives the reason; libpng's own message is dropped.
[[noreturn]] void quietError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

// errno is saved before png_error, which does not return here: control goes through quietError to
// the writer's setjmp.
void writeToFile(png_structp png, png_bytep data, png_size_t size) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, w->file) != size) {
    w->writeErrno = errno;
    png_error(png, "write failed");
  }
}
// Does nothing, as the writer calls fflush itself at the end. A null in its place would make
// libpng use its default flush, which takes the io pointer for a FILE*, and here that is a
// PngWriter.
void flushFile(png_structp) {}

}  // namespace

bool pngSupported() {
  return true;
}

bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, const VgaDacEntry* dac,
                     double pixelAspect, std::string& error, int zoom) {
  // Opening with "wb" empties an existing file, so a bad zoom has to be refused ahead of it.
  if (zoom < 1 || zoom > kPngMaxZoom) {  // before the file is made
    error = recordShownName(path) + ": zoom out of range";
    return false;
  }
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) {
    error = recordShownName(path) + ": " + std::strerror(errno);
    return false;
  }
  File file(raw);
  struct stat st;
  // Asked while the descriptor is still open. If fstat fails this is false, and nothing is removed
  // below.
  const bool regular = fstat(fileno(raw), &st) == 0 && S_ISREG(st.st_mode);
  // What could not be written whole is not left behind as a picture (a
  // device named as the file stays, of course).
  bool written = writeIndexedPng(file.get(), path, pixels, dac, pixelAspect, error, zoom);
  // release() gives up ownership, so the stream is closed only once. The close comes first in the
  // condition so that it happens after a failed write too, and an earlier reason is not
  // overwritten.
  if (std::fclose(file.release()) != 0 && written) {
    error = recordShownName(path) + ": " + std::strerror(errno);
    written = false;
  }
  if (!written && regular) std::remove(path.c_str());
  return written;
}

bool writeIndexedPng(std::FILE* file, const std::string& path, const std::uint8_t* pixels,
                     const VgaDacEntry* dac, double pixelAspect, std::string& error, int zoom) {
  auto failWith = [&](int err, const char* why) {
    error = recordShownName(path) + ": " + (err ? std::strerror(err) : why);
    return false;
  };
  if (zoom < 1 || zoom > kPngMaxZoom) return failWith(0, "zoom out of range");
  // Holds one widened row, 5120 bytes at zoom 16. It is built before setjmp, so a jump back from
  // libpng does not skip its destructor.
  std::vector<png_byte> wide(zoom > 1 ? static_cast<std::size_t>(kVgaWidth * zoom) : 0);
  PngWriter writer{file};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return failWith(0, "out of memory");
  }
  // Has to come before the calls below, since an error in them lands here with a nonzero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return failWith(writer.writeErrno, "cannot write the picture");
  }
  png_set_write_fn(png, &writer, writeToFile, flushFile);
  png_set_IHDR(png, info, kVgaWidth * zoom, kVgaHeight * zoom, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  const std::array<ShownRgb, 256> shown = dacShownRgb(dac);
  for (int i = 0; i < 256; ++i) palette[i] = {shown[i].red, shown[i].green, shown[i].blue};
  png_set_PLTE(png, info, palette, 256);
  if (std::fabs(pixelAspect - 1.0) > 1e-9) {
    // pHYs gives pixels per unit on each axis: a tall pixel means fewer per unit down.
    const png_uint_32 across = 6000;
    // For an aspect of 1.2 this gives 6000 / 1.2 = 5000 down against 6000 across; with the unit
    // unknown only that ratio counts.
    const auto down = static_cast<png_uint_32>(std::lround(across / pixelAspect));
    png_set_pHYs(png, info, across, down, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int row = 0; row < kVgaHeight; ++row) {
    const std::uint8_t* line = pixels + row * kVgaWidth;
    if (zoom > 1) {
      // At zoom 3, pixel 2 of the row fills bytes 6 to 8 of `wide`.
      for (int x = 0; x < kVgaWidth; ++x) std::memset(&wide[x * zoom], line[x], zoom);
      line = wide.data();
    }
    // Writing each row `zoom` times gives the kVgaHeight * zoom rows that IHDR announced.
    for (int copy = 0; copy < zoom; ++copy) png_write_row(png, const_cast<png_bytep>(line));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Bytes may still sit in the stdio buffer, so a full disk can show only now. The structs are
  // already freed, and the stream stays open for the caller.
  if (std::fflush(file) != 0 || std::ferror(file))
    return failWith(errno, "cannot write the picture");
  return true;
}

bool readIndexedPng(const std::string& path, std::uint8_t* pixels, VgaDacEntry* dac,
                    std::string& error) {
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) {
    error = recordShownName(path) + ": " + std::strerror(errno);
    return false;
  }
  File file(raw);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = recordShownName(path) + ": out of memory";
    return false;
  }
  // Damaged rows also end here, after `dac` has been filled, so a failed read can leave both
  // outputs partly overwritten.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = recordShownName(path) + ": not a readable PNG";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_uint_32 width, height;
  int depth, colorType;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  png_colorp palette = nullptr;
  int colors = 0;
  if (width != kVgaWidth || height != kVgaHeight || depth != 8 ||
      colorType != PNG_COLOR_TYPE_PALETTE || !png_get_PLTE(png, info, &palette, &colors)) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = recordShownName(path) + ": not a 320 x 200 8-bit indexed PNG";
    return false;
  }
  for (int i = 0; i < 256; ++i) {
    // Back to six bits; the widening keeps the six in the top bits.
    const png_color c = i < colors ? palette[i] : png_color{0, 0, 0};
    dac[i] = {static_cast<std::uint8_t>(c.red >> 2), static_cast<std::uint8_t>(c.green >> 2),
              static_cast<std::uint8_t>(c.blue >> 2)};
  }
  for (int row = 0; row < kVgaHeight; ++row) png_read_row(png, pixels + row * kVgaWidth, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
