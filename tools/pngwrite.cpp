/*
 * Enlarges an indexed screen image one row at a time and hands the rows to libpng, which writes
 * them through a stdio file that closes itself on every early return.
 */
#include "tools/pngwrite.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

bool pngWriteScreen(const char* path, const std::uint8_t* image, const std::uint8_t* palette,
                    int zoom) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path, "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const int width = 320 * zoom, height = 200 * zoom;
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  // libpng reports an error by jumping back here with a nonzero result. The file and the row
  // buffer are made before this point, so the return still releases them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  auto eightBits = [](std::uint8_t six) {
    six &= 0x3F;
    // Repeats the top two bits at the bottom so the full range is reached: 63 gives 252 | 3 = 255,
    // and 32 gives 128 | 2 = 130.
    return static_cast<png_byte>((six << 2) | (six >> 4));
  };
  for (int k = 0; k < 256; ++k) {
    colours[k] = {eightBits(palette[3 * k]), eightBits(palette[3 * k + 1]),
                  eightBits(palette[3 * k + 2])};
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = image + (y / zoom) * 320;
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = src[x / zoom];
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last bytes and can fail, so its result counts; release keeps Closer from
  // closing the file again.
  return std::fclose(file.release()) == 0;
}
