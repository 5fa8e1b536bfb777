// GIF: the first image on its logical screen, decoded with giflib. Both the
// screen and the image are sized before anything is allocated for them; the
// blocks after the first image are walked to the trailer, so that a file cut
// short anywhere is refused. The file is read as giflib asks for it, and the
// rows handed on as they are decoded.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "picture_formats.h"

namespace {

constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;

struct GifSource {
  PictureReader reader;
};

int onRead(GifFileType* gif, GifByteType* into, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  return static_cast<int>(source->reader.read(into, static_cast<std::size_t>(count)));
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

// The blocks from the reader's position to the trailer: extensions and
// further images, each a run of sub-blocks, none of them decoded.
bool walkToTrailer(PictureReader& in, std::string& error) {
  auto skipSubBlocks = [&] {
    for (int length; (length = in.byte()) >= 0;) {
      if (length == 0) return true;
      in.skip(static_cast<std::size_t>(length));
    }
    return false;
  };
  for (int kind; (kind = in.byte()) >= 0;) {
    if (kind == kTrailer) return true;
    if (kind == kExtension) {
      in.skip(1);  // the label
      if (!skipSubBlocks()) break;
    } else if (kind == kImage) {
      std::uint8_t desc[9];
      if (in.read(desc, 9) < 9) break;
      const std::uint8_t flags = desc[8];
      if (flags & 0x80) in.skip(3u << ((flags & 7) + 1));  // a local colour table
      in.skip(1);                                          // the LZW code size
      if (!skipSubBlocks()) break;
    } else {
      error = "corrupt GIF data: a byte where a block should start";
      return false;
    }
  }
  error = "truncated: the GIF data ends before its trailer";
  return false;
}

// giflib opened on the file and taken to the first image's descriptor,
// with the transparent colour its graphic control block gives.
struct GifImage {
  GifSource source;
  GifCloser closer;
  int transparent = -1;

  explicit GifImage(PictureInput& in) : source{PictureReader(in, 0, in.size())} {}

  bool open(std::string& error) {
    int code = 0;
    closer.gif = DGifOpen(&source, onRead, &code);
    GifFileType* gif = closer.gif;
    if (!gif) {
      error = giflibReason(code);
      return false;
    }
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
    return true;
  }
};

// An interlaced image is held a band of rows at a time, as colour indices,
// and decoded again from the start for each band: its rows come in four
// passes over the picture, the last of them every second row.
constexpr std::size_t kBandBytes = 16 << 20;

}  // namespace

bool decodeGif(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error) {
  std::uint8_t head[13];
  if (in.size() < 13 || !in.readAt(0, head, 13)) {
    error = in.failed().empty() ? "truncated: the GIF file ends inside its header" : in.failed();
    return false;
  }
  // The logical screen; an encoder may leave it 0 x 0, the image then sets the size.
  const long screenWidth = pictureLe16(head + 6), screenHeight = pictureLe16(head + 8);
  if ((screenWidth > 0 || screenHeight > 0) &&
      !pictureSizeAllowed(std::max(screenWidth, 1L), std::max(screenHeight, 1L), limits, error))
    return false;

  std::optional<GifImage> opened(std::in_place, in);
  if (!opened->open(error)) return false;
  const GifFileType* first = opened->closer.gif;
  const GifImageDesc image = first->Image;
  const int transparent = opened->transparent;
  if (!pictureSizeAllowed(image.Width, image.Height, limits, error)) return false;
  const long width = std::max<long>(screenWidth, long{image.Left} + image.Width);
  const long height = std::max<long>(screenHeight, long{image.Top} + image.Height);
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  const ColorMapObject* found = image.ColorMap ? image.ColorMap : first->SColorMap;
  if (!found) {
    error = "corrupt GIF data: no colour table";
    return false;
  }
  // The colours as red, green, blue, alpha; the transparent one and indices
  // past the table's end transparent black.
  std::vector<std::uint8_t> colours(4 * 256, 0);
  for (int k = 0; k < std::min(found->ColorCount, 256); ++k) {
    if (k == transparent) continue;
    const GifColorType& c = found->Colors[k];
    colours[4 * k] = c.Red, colours[4 * k + 1] = c.Green, colours[4 * k + 2] = c.Blue;
    colours[4 * k + 3] = 255;
  }

  PictureShape shape;
  shape.width = shape.fullWidth = static_cast<int>(width);
  shape.height = shape.fullHeight = static_cast<int>(height);
  if (!sink.begin(shape, error)) return false;
  std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(width), 0);
  const std::vector<std::uint8_t> empty(rgba.size(), 0);
  auto hand = [&](const GifPixelType* line) {
    std::uint8_t* px = &rgba[4 * static_cast<std::size_t>(image.Left)];
    for (int x = 0; x < image.Width; ++x, px += 4) std::memcpy(px, &colours[4 * line[x]], 4);
    sink.row(rgba.data());
  };
  for (long y = 0; y < image.Top; ++y) sink.row(empty.data());

  // Interlaced rows come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  std::vector<int> order;
  order.reserve(image.Height);
  if (image.Interlace) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < image.Height; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < image.Height; ++y) order.push_back(y);
  }
  const int w = image.Width;
  const int band = image.Interlace
                       ? static_cast<int>(std::clamp<std::size_t>(kBandBytes / w, 1, image.Height))
                       : image.Height;
  std::vector<GifPixelType> held(image.Interlace ? static_cast<std::size_t>(band) * w : 0), line(w);
  for (int b0 = 0; b0 < image.Height; b0 += band) {
    const int b1 = std::min(b0 + band, image.Height);
    const bool last = b1 == image.Height;
    if (!opened) {
      opened.emplace(in);
      if (!opened->open(error)) return false;
    }
    GifFileType* gif = opened->closer.gif;
    int left = b1 - b0;
    for (const int y : order) {
      const bool kept = image.Interlace && y >= b0 && y < b1;
      GifPixelType* into = kept ? &held[static_cast<std::size_t>(y - b0) * w] : line.data();
      if (DGifGetLine(gif, into, w) == GIF_ERROR) {
        error = giflibReason(gif->Error);
        return false;
      }
      if (!image.Interlace) hand(line.data());
      if (kept && --left == 0 && !last) break;
    }
    if (image.Interlace)
      for (int y = b0; y < b1; ++y) hand(&held[static_cast<std::size_t>(y - b0) * w]);
    if (!last) opened.reset();
  }
  for (long y = long{image.Top} + image.Height; y < height; ++y) sink.row(empty.data());
  // giflib has read the first image's data to its end block.
  return walkToTrailer(opened->source.reader, error);
}
