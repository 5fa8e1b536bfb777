// Saves a PCX picture, or one frame of the animation made from it, as a PNG.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/picture_kind.h"
#include "base/quoted_name.h"
#include "base/standard_input.h"
#include "base/tool_messages.h"
#include "gfx/gfx.h"
#include "gfx/pcxpath.h"
#include "machine/vga.h"
#include "record/png.h"

namespace {

constexpr const char* kProgram = "pcxview";

constexpr const char* kUsage =
    "usage: pcxview [--] INPUT.pcx OUTPUT.png [ANGLE SCALE [ZOOM]]\n"
    "\n"
    "Writes the picture as a PNG; with ANGLE (0..255) and SCALE (0..127), the\n"
    "frame the demonstration draws from it at those steps instead, on palette\n"
    "index 0. ZOOM (1..8) enlarges every pixel. OUTPUT must end in .png (in any\n"
    "case). INPUT - reads standard input, OUTPUT - writes standard output.\n"
    "\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "  --               what follows is a file name, even when it starts with -\n";

// The loader's palette holds more than any PCX of its size needs.
constexpr std::uint64_t kInputLimit = std::uint64_t{64} << 20;

bool number(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// The loader reads any file for a PCX, so a photograph is refused for its
// "bit depth". A PCX starts with 0x0A; another file is named as not one, and as
// what it looks like where its first bytes say.
std::string notAPcx(const char* path) {
  std::uint8_t head[16] = {};
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n == 0 || head[0] == 0x0A) return {};
  if (const char* kind = pictureKindOfBytes(head, n))
    return std::string("not a PCX file (it looks like a ") + kind + " picture)";
  return "not a PCX file (a PCX starts with the byte 0x0A)";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;  // INPUT, OUTPUT, then the numbers
  int status = 0;
  if (!toolOperands(kProgram, argc, argv, kUsage, ROTOZOOM_VERSION, 5, files, status))
    return status;
  if (files.size() < 2) return toolUsageError(kProgram, "one input and one output");
  if (files.size() == 3) return toolUsageError(kProgram, "ANGLE needs SCALE after it");
  int angle = -1, scale = -1, zoom = 1;
  struct {
    const char* name;
    int low, high;
    int& value;
  } const numbers[] = {{"ANGLE", 0, 255, angle}, {"SCALE", 0, 127, scale}, {"ZOOM", 1, 8, zoom}};
  for (std::size_t k = 2; k < files.size(); ++k) {
    const auto& n = numbers[k - 2];
    if (!number(files[k].c_str(), n.low, n.high, n.value))
      return toolUsageError(kProgram, std::string(n.name) + " takes " + std::to_string(n.low) +
                                          ".." + std::to_string(n.high) + ", not '" +
                                          escapedForTerminal(files[k]) + "'");
  }
  const std::string& input = files[0];
  const std::string& output = files[1];
  const bool toStandardOutput = output == "-";
  // A reader that stops early (| head) makes a failed write, said in one line
  // with status 1 as every tool's is, not a silent death by SIGPIPE.
  if (toStandardOutput) std::signal(SIGPIPE, SIG_IGN);
  if (const std::string refusal = toolOutputRefusal(output, ".png"); !refusal.empty())
    return toolUsageError(kProgram, refusal);

  StandardInputFile standardInput;
  const bool fromStandardInput = input == "-";
  std::string why;
  if (fromStandardInput && !standardInput.read(kInputLimit, why)) {
    std::fprintf(stderr, "pcxview: %s\n", why.c_str());
    return 1;
  }
  const std::string path = fromStandardInput ? standardInput.path() : input;
  const std::string inputName = fromStandardInput ? "standard input" : quotedName(input);
  std::uint8_t pal[768];
  std::uint8_t* picture = pcxLoadPath(path, nullptr, pal, &why);
  if (picture == nullptr) {
    if (const std::string other = notAPcx(path.c_str()); !other.empty()) why = other;
    std::fprintf(stderr, "pcxview: cannot load %s: %s\n", inputName.c_str(), why.c_str());
    return 1;
  }
  std::vector<std::uint8_t> frame(picture, picture + 64000);
  if (angle >= 0) {
    gfxInitTables();
    std::fill(frame.begin(), frame.end(), 0);
    gfxRotateFullScreenImage(picture, frame.data(), static_cast<std::int16_t>(angle),
                             static_cast<std::int16_t>(scale));
  }
  std::free(picture);
  VgaDacEntry dac[256];
  for (int k = 0; k < 256; ++k)  // the loader's palette is in the DAC's six bits already
    dac[k] = {pal[3 * k], pal[3 * k + 1], pal[3 * k + 2]};
  std::string error;
  const bool written =
      toStandardOutput ? writeIndexedPng(stdout, "/dev/stdout", frame.data(), dac, 1.0, error, zoom)
                       : writeIndexedPng(output, frame.data(), dac, 1.0, error, zoom);
  if (!written) {
    std::fprintf(stderr, "pcxview: cannot write %s%s\n", toStandardOutput ? "to " : "",
                 error.c_str());
    return 1;
  }
  return 0;
}
