#include "base/pcxwrite.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr std::uint8_t kCountBase = 0xC0;  // 11xxxxxx
constexpr int kLongestRun = 63;
constexpr std::uint8_t kPaletteMarker = 12;

}  // namespace

PcxHeader pcxStandardHeader() {
  PcxHeader header{};
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xMax = kWidth - 1;
  header.yMax = kHeight - 1;
  header.hRes = kWidth;
  header.vRes = kHeight;
  header.colorPlanes = 1;
  header.bytesPerLine = kWidth;
  header.paletteType = 1;
  return header;
}

std::vector<std::uint8_t> pcxHeaderBytes(const PcxHeader& header) {
  std::vector<std::uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

std::vector<std::uint8_t> pcxEncodePixels(const std::uint8_t* image) {
  std::vector<std::uint8_t> coded;
  coded.reserve(2 * kWidth * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    const std::uint8_t* line = image + row * kWidth;
    for (int x = 0; x < kWidth;) {
      const std::uint8_t value = line[x];
      int run = 1;
      while (x + run < kWidth && run < kLongestRun && line[x + run] == value) ++run;
      if (run > 1 || value >= kCountBase) {
        coded.push_back(static_cast<std::uint8_t>(kCountBase | run));
      }
      coded.push_back(value);
      x += run;
    }
  }
  return coded;
}

std::vector<std::uint8_t> pcxEncode(const std::uint8_t* image, const std::uint8_t* palette) {
  std::vector<std::uint8_t> file = pcxHeaderBytes(pcxStandardHeader());
  const std::vector<std::uint8_t> coded = pcxEncodePixels(image);
  file.insert(file.end(), coded.begin(), coded.end());
  file.push_back(kPaletteMarker);
  for (int k = 0; k < 768; ++k) file.push_back(static_cast<std::uint8_t>(palette[k] << 2));
  return file;
}

bool pcxWriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  File file(std::fopen(path, "wb"));
  if (!file) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return false;
  }
  return std::fclose(file.release()) == 0;
}
