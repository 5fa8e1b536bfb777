// Reading the orientation tag out of EXIF data; nothing else of it is used.
#include "exif.h"

#include <cstring>

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

}  // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size) {
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
  if (size < 8) return 1;
  const bool little = data[0] == 'I' && data[1] == 'I';
  if (!little && !(data[0] == 'M' && data[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::size_t {
    return little ? std::size_t{u16(at)} | std::size_t{u16(at + 2)} << 16
                  : std::size_t{u16(at)} << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  // The first directory, of the main picture: the tag is there.
  const std::size_t ifd = u32(4);
  if (ifd > size - 2) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned k = 0; k < entries; ++k) {
    const std::size_t e = ifd + 2 + 12 * std::size_t{k};
    if (e + 12 > size) return 1;
    if (u16(e) != kOrientationTag) continue;
    if (u16(e + 2) != kShortType || u32(e + 4) < 1) return 1;
    const unsigned value = u16(e + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

PictureTurn pictureTurnOf(int orientation) {
  // Upright pixel (u, v) is stored at (u, v) for 1; mirrored across for 2, turned
  // half round for 3, mirrored down for 4; for 5 to 8 at (v, u), then mirrored
  // as the table says.
  switch (orientation) {
    case 2:
      return {false, true, false};
    case 3:
      return {false, true, true};
    case 4:
      return {false, false, true};
    case 5:
      return {true, false, false};
    case 6:
      return {true, false, true};
    case 7:
      return {true, true, true};
    case 8:
      return {true, true, false};
    default:
      return {};
  }
}
