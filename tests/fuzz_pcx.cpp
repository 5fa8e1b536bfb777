// Fuzz target for the PCX loader: every input is written to a file and loaded
// with and without a palette buffer, into a new image and into video memory,
// and each result is checked against what the plain decoder makes of it.
// The decoder alone also takes the whole input as coded data.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcxdecode.h"
#include "oracle/pcx_reference.h"

namespace {

// One scratch file per process, removed when it ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    path = (std::filesystem::temp_directory_path() / "pcxfuzz-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    close(fd);
    if (path.size() > 68) {
      std::fprintf(stderr, "pcx_fuzz: %s is longer than the loader takes; set TMPDIR\n",
                   path.c_str());
      std::abort();
    }
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "pcx_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  std::FILE* f = std::fopen(scratch.path.c_str(), "wb");
  check(f != nullptr, "cannot write the scratch file");
  check((size == 0 || std::fwrite(data, 1, size, f) == size) && std::fclose(f) == 0,
        "cannot write the input");

  const bool readable = size >= 128 && data[3] == 8;
  std::vector<std::uint8_t> expectedNew(64000, 0);
  const std::uint8_t fill = static_cast<std::uint8_t>(size * 7 + 1);
  std::vector<std::uint8_t> expectedScreen(64000, fill);
  if (readable) {
    const std::size_t written = referenceDecodePCX(data + 128, size - 128, expectedNew.data());
    std::copy_n(expectedNew.begin(), written, expectedScreen.begin());
  }

  std::vector<std::uint8_t> mine(64000, 0x5A);
  for (int withPalette = 0; withPalette < 2; ++withPalette) {
    const bool loads = readable && (withPalette == 0 || size >= 768);
    std::uint8_t pal[768];
    std::memset(pal, 0xEE, sizeof pal);
    std::uint8_t* const paletteArg = withPalette ? pal : nullptr;
    auto checkPalette = [&](bool loaded) {
      for (int k = 0; k < 768; ++k) {
        const std::uint8_t want = loaded && withPalette ? data[size - 768 + k] >> 2 : 0xEE;
        check(pal[k] == want, "palette");
      }
    };

    // A new image, asked for with a null pointer and with some other buffer.
    for (std::uint8_t* asked : {static_cast<std::uint8_t*>(nullptr), mine.data()}) {
      std::uint8_t* image = gfxLoadPCX(scratch.path.c_str(), asked, paletteArg);
      check((image != nullptr) == loads, "loaded or refused wrongly");
      if (image != nullptr) {
        check(image != mine.data() && image != vgaScreen, "not a new image");
        check(std::memcmp(image, expectedNew.data(), 64000) == 0, "new image");
        std::free(image);
      }
      checkPalette(loads);
    }
    check(mine == std::vector<std::uint8_t>(64000, 0x5A), "the buffer passed in was touched");

    // Video memory: untouched past the screen, and where the data does not reach.
    std::memset(vgaScreen, fill, 65536);
    std::uint8_t* screen = gfxLoadPCX(scratch.path.c_str(), vgaScreen, paletteArg);
    check((screen != nullptr) == loads, "loaded or refused wrongly into video memory");
    check(screen == nullptr || screen == vgaScreen, "not video memory");
    const std::vector<std::uint8_t>& want =
        loads ? expectedScreen : std::vector<std::uint8_t>(64000, fill);
    check(std::memcmp(vgaScreen, want.data(), 64000) == 0, "video memory");
    for (int k = 64000; k < 65536; ++k) check(vgaScreen[k] == fill, "video memory past the screen");
    checkPalette(loads);
  }

  // The decoder alone, on the whole input as coded data.
  std::vector<std::uint8_t> plain(64000, fill), fast(64000, fill);
  const std::size_t plainCount = referenceDecodePCX(data, size, plain.data());
  check(pcxDecode(data, size, fast.data()) == plainCount, "pixel count");
  check(plain == fast, "decoded from memory");
  return 0;
}
