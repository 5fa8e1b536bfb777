// Picture files of every format the converter reads, written from red,
// green, blue bytes (three a pixel, row after row) for tests and benchmarks:
// PNG with libpng, JPEG with libjpeg, GIF with giflib, BMP, TGA and PCX as
// bytes. Each returns false, or an empty vector, when it cannot.
#pragma once

#include <gif_lib.h>
#include <png.h>

// clang-format off
#include <cstdio>  // before libjpeg's header, which uses FILE and size_t
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

inline bool writeBytesFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

inline std::vector<std::uint8_t> readBytesFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The CRC of a PNG chunk's type and data, for chunks made by hand.
inline std::uint32_t pngChunkCrc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

inline bool writePngRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int w,
                        int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// A JPEG made a row at a time: `row(y, into)` fills row y's red, green,
// blue; progressive where asked (libjpeg's own script of scans); grey
// (one channel, libjpeg's luma of the rows) where asked.
inline bool writeJpegRows(const std::string& path, int w, int h,
                          const std::function<void(int, std::uint8_t*)>& row, int quality = 95,
                          bool progressive = false, bool grey = false) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  if (grey) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> line(3 * static_cast<std::size_t>(w));
  while (c.next_scanline < c.image_height) {
    row(static_cast<int>(c.next_scanline), line.data());
    JSAMPROW p = line.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

inline bool writeJpegRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int w,
                         int h, int quality = 95, bool grey = false) {
  return writeJpegRows(
      path, w, h,
      [&](int y, std::uint8_t* into) {
        std::copy_n(&rgb[3 * static_cast<std::size_t>(y) * w], 3 * static_cast<std::size_t>(w),
                    into);
      },
      quality, false, grey);
}

// A GIF of the picture's own colours (at most 256).
inline bool writeGifRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int w, int h,
                        bool interlaced = false) {
  std::vector<std::uint32_t> colours;
  std::vector<GifPixelType> index(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::uint32_t c = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) {
      if (colours.size() == 256) return false;
      it = colours.insert(colours.end(), c);
    }
    index[i] = static_cast<GifPixelType>(it - colours.begin());
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (std::size_t k = 0; k < colours.size(); ++k)
    map->Colors[k] = {static_cast<GifByteType>(colours[k] >> 16),
                      static_cast<GifByteType>(colours[k] >> 8),
                      static_cast<GifByteType>(colours[k])};
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr) == GIF_OK;
  // Interlaced rows go every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1) && ok; ++pass)
    for (int y = interlaced ? starts[pass] : 0; y < h && ok; y += interlaced ? steps[pass] : 1)
      ok = EGifPutLine(gif, &index[static_cast<std::size_t>(y) * w], w) == GIF_OK;
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

// Uncompressed 24-bit BMP, rows bottom up, blue first, each padded to four bytes.
inline std::vector<std::uint8_t> bmpBytes(const std::vector<std::uint8_t>& rgb, int w, int h) {
  const std::size_t stride = (3 * static_cast<std::size_t>(w) + 3) / 4 * 4;
  std::vector<std::uint8_t> f(54 + stride * h, 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  f[0] = 'B', f[1] = 'M';
  le32(2, static_cast<std::uint32_t>(f.size()));
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<std::uint32_t>(w));
  le32(22, static_cast<std::uint32_t>(h));
  f[26] = 1, f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        f[54 + (h - 1 - y) * stride + 3 * x + c] =
            rgb[3 * (static_cast<std::size_t>(y) * w + x) + 2 - c];
  return f;
}

// 24-bit TGA, rows bottom up, blue first: uncompressed, or run-length coded
// with runs of equal pixels and packets of single ones.
inline std::vector<std::uint8_t> tgaBytes(const std::vector<std::uint8_t>& rgb, int w, int h,
                                          bool coded = false) {
  std::vector<std::uint8_t> f = {
      0,  0, static_cast<std::uint8_t>(coded ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      24, 0};
  f[12] = w & 0xFF, f[13] = static_cast<std::uint8_t>(w >> 8);
  f[14] = h & 0xFF, f[15] = static_cast<std::uint8_t>(h >> 8);
  auto pixel = [&](int x, int y) { return &rgb[3 * (static_cast<std::size_t>(y) * w + x)]; };
  auto put = [&](const std::uint8_t* p) { f.insert(f.end(), {p[2], p[1], p[0]}); };
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w;) {
      if (!coded) {
        put(pixel(x++, y));
        continue;
      }
      int run = 1;
      while (x + run < w && run < 128 &&
             std::equal(pixel(x, y), pixel(x, y) + 3, pixel(x + run, y)))
        ++run;
      if (run > 1) {
        f.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        put(pixel(x, y));
      } else {
        f.push_back(0);
        put(pixel(x, y));
      }
      x += run;
    }
  }
  return f;
}
