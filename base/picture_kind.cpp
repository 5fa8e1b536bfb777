// The formats a photograph or a drawing commonly comes in, told by their first bytes.
#include "base/picture_kind.h"

#include <cstring>

const char* pictureKindOfBytes(const std::uint8_t* head, std::size_t size) {
  static constexpr struct {
    const char* bytes;
    std::size_t offset, size;
    const char* kind;
  } kKinds[] = {
      {"\xFF\xD8\xFF", 0, 3, "JPEG"}, {"\x89PNG\r\n\x1A\n", 0, 8, "PNG"},
      {"GIF8", 0, 4, "GIF"},          {"BM", 0, 2, "BMP"},
      {"WEBP", 8, 4, "WebP"},
  };
  for (const auto& k : kKinds)
    if (size >= k.offset + k.size && std::memcmp(head + k.offset, k.bytes, k.size) == 0)
      return k.kind;
  return nullptr;
}
