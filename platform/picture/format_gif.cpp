// GIF: the first image on its logical screen, decoded with giflib. Both the
// screen and the image are sized before anything is allocated for them; the
// blocks after the first image are walked to the trailer, so that a file cut
// short anywhere is refused.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture_formats.h"

namespace {

constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;

struct GifSource {
  PictureBytes in;
  std::size_t at = 0;
};

int onRead(GifFileType* gif, GifByteType* into, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(count), source->in.size - source->at);
  std::memcpy(into, source->in.data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

std::string giflibReason(int code) {
  if (code == D_GIF_ERR_READ_FAILED) return "truncated: the GIF data ends early";
  const char* text = GifErrorString(code);
  return std::string("corrupt GIF data (") + (text ? text : "unknown error") + ")";
}

struct GifCloser {
  GifFileType* gif = nullptr;
  ~GifCloser() {
    int ignored;
    if (gif) DGifCloseFile(gif, &ignored);
  }
};

// The blocks from `at` to the trailer: extensions and further images, each a
// run of sub-blocks, none of them decoded.
bool walkToTrailer(const PictureBytes& b, std::size_t at, std::string& error) {
  const std::uint8_t* d = b.data;
  const std::size_t n = b.size;
  auto skipSubBlocks = [&] {
    while (at < n) {
      const std::size_t length = d[at++];
      if (length == 0) return true;
      at += length;
    }
    return false;
  };
  while (at < n) {
    const std::uint8_t kind = d[at++];
    if (kind == kTrailer) return true;
    if (kind == kExtension) {
      ++at;  // the label
      if (!skipSubBlocks()) break;
    } else if (kind == kImage) {
      if (at + 9 > n) break;
      const std::uint8_t flags = d[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);  // a local colour table
      ++at;                                             // the LZW code size
      if (!skipSubBlocks()) break;
    } else {
      error = "corrupt GIF data: a byte where a block should start";
      return false;
    }
  }
  error = "truncated: the GIF data ends before its trailer";
  return false;
}

}  // namespace

bool decodeGif(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error) {
  if (in.size < 13) {
    error = "truncated: the GIF file ends inside its header";
    return false;
  }
  // The logical screen; an encoder may leave it 0 x 0, the image then sets the size.
  const long screenWidth = pictureLe16(in.data + 6), screenHeight = pictureLe16(in.data + 8);
  if ((screenWidth > 0 || screenHeight > 0) &&
      !pictureSizeAllowed(std::max(screenWidth, 1L), std::max(screenHeight, 1L), limits, error))
    return false;

  GifSource source{in};
  int code = 0;
  GifCloser closer{DGifOpen(&source, onRead, &code)};
  GifFileType* gif = closer.gif;
  if (!gif) {
    error = giflibReason(code);
    return false;
  }
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      error = giflibReason(gif->Error);
      return false;
    }
    if (record == TERMINATE_RECORD_TYPE) {
      error = "a GIF without a picture";
      return false;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int label;
      GifByteType* block;
      if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) {
        error = giflibReason(gif->Error);
        return false;
      }
      // The graphic control block before the first image: its transparent colour.
      if (label == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 1) ? block[4] : -1;
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          error = giflibReason(gif->Error);
          return false;
        }
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }

  if (DGifGetImageDesc(gif) == GIF_ERROR) {
    error = giflibReason(gif->Error);
    return false;
  }
  const GifImageDesc& image = gif->Image;
  if (!pictureSizeAllowed(image.Width, image.Height, limits, error)) return false;
  const long width = std::max<long>(screenWidth, long{image.Left} + image.Width);
  const long height = std::max<long>(screenHeight, long{image.Top} + image.Height);
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!map) {
    error = "corrupt GIF data: no colour table";
    return false;
  }
  pictureAllocate(out, static_cast<int>(width), static_cast<int>(height));

  // Interlaced rows come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  std::vector<int> order;
  order.reserve(image.Height);
  if (image.Interlace) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < image.Height; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < image.Height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(image.Width);
  for (const int y : order) {
    if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) {
      error = giflibReason(gif->Error);
      return false;
    }
    std::uint8_t* px =
        &out.rgba[4 * (static_cast<std::size_t>(image.Top + y) * width + image.Left)];
    for (int x = 0; x < image.Width; ++x, px += 4) {
      const int index = line[x];
      if (index == transparent || index >= map->ColorCount) continue;  // left transparent black
      const GifColorType& c = map->Colors[index];
      px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue, px[3] = 255;
    }
  }
  // giflib has read the first image's data to its end block.
  return walkToTrailer(in, source.at, error);
}
