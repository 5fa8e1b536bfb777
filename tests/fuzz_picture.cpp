// Fuzz target for the picture converter's file part: every input is decoded
// as a picture file, told by its first bytes, and as a TGA (which is told by
// its name) when it looks like nothing else, within small limits so that
// each run stays quick. A picture that comes out must be within the limits
// and have every pixel; a PCX kept as the program's loader reads it must be
// what the loader's own decoder makes of the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/pcxdecode.h"
#include "platform/picture/picture_file.h"

namespace {

constexpr PictureLimits kLimits{1L << 20, 2048};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "picture_fuzz: %s\n", what);
    std::abort();
  }
}

void checkDecoded(const std::uint8_t* data, std::size_t size, bool ok, const DecodedPicture& d,
                  const std::string& error) {
  if (!ok) {
    check(!error.empty(), "refused without a reason");
    check(d.rgba.empty() && !d.screen && d.width == 0 && d.height == 0, "refused, but not empty");
    return;
  }
  if (d.screen) {
    // As the loader reads it: the coded data behind the header, the last 768 bytes as DAC levels.
    check(size >= 128 + 768 && data[0] == 10 && data[3] == 8,
          "kept a file the loader would not read");
    std::vector<std::uint8_t> expected(64000, 0);
    check(pcxDecode(data + 128, size - 128, expected.data()) == 64000, "kept a picture cut short");
    check(d.screen->pixels == expected, "kept pixels that the loader does not read");
    for (int k = 0; k < 768; ++k)
      check(d.screen->palette[k] == data[size - 768 + k] >> 2,
            "kept a palette that the loader does not read");
    check(d.screen->exactColours, "a kept picture that is not its own colours");
    return;
  }
  check(d.width >= 1 && d.height >= 1 && d.width <= kLimits.maxSide &&
            d.height <= kLimits.maxSide &&
            static_cast<long>(d.width) * d.height <= kLimits.maxPixels,
        "a size outside the limits");
  check(d.rgba.size() == 4 * static_cast<std::size_t>(d.width) * d.height, "pixels missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedPicture d;
  std::string error;
  bool ok = decodePicture(data, size, "input", kLimits, d, error);
  checkDecoded(data, size, ok, d, error);
  if (!ok && error.rfind("not a picture", 0) == 0) {
    ok = decodePicture(data, size, "input.tga", kLimits, d, error);
    checkDecoded(data, size, ok, d, error);
  }
  return 0;
}
