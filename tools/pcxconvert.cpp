// Any common picture file to the 320 x 200, 256-colour PCX file that the
// program reads: the same conversion as rotozoom --picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/machine/quoted_name.h"
#include "platform/picture/picture.h"
#include "tools/pcxwrite.h"

namespace {

constexpr const char* kUsage =
    "usage: pcxconvert INPUT OUTPUT.pcx [--fit cover|contain] [--monitor vga|4:3|square]\n"
    "Converts a PNG, JPEG, GIF, BMP, TGA, PCX or WebP picture of up to 64 million\n"
    "pixels to the 320 x 200, 256-colour PCX file that rotozoom shows; other\n"
    "formats are refused. A 320 x 200 PCX that rotozoom reads as it is stays so.\n"
    "\n"
    "  --fit cover      fill the screen, cropping the longer side about the centre (default)\n"
    "  --fit contain    the whole picture, with black bars\n"
    "  --monitor KIND   the shape of the screen to fill, as rotozoom's --monitor:\n"
    "                   vga (default: square pixels, 16:10), 4:3 or square\n"
    "\n"
    "A picture of 255 colours and black, or fewer, keeps them; any other gets\n"
    "256 colours, Floyd-Steinberg dithered. Entry 0 is black, but in a PCX kept\n"
    "as it is.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "pcxconvert: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  PictureSettings settings;
  std::string files[2];
  int fileCount = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--fit" || arg == "--monitor") {
      if (i + 1 >= argc) return usageError(std::string(arg) + " needs a value");
      const std::string_view value = argv[++i];
      if (arg == "--fit" && value == "cover")
        settings.fit = PictureFit::Cover;
      else if (arg == "--fit" && value == "contain")
        settings.fit = PictureFit::Contain;
      else if (arg == "--monitor" && value == "vga")
        settings.monitor = Monitor::Vga;
      else if (arg == "--monitor" && value == "4:3")
        settings.monitor = Monitor::Fill43;
      else if (arg == "--monitor" && value == "square")
        settings.monitor = Monitor::Square;
      else
        return usageError(std::string(arg) + " does not take '" + escapedForTerminal(value) + "'");
    } else if (arg.starts_with("-") && arg != "-") {
      return usageError("unknown option '" + escapedForTerminal(arg) + "'");
    } else if (fileCount < 2) {
      files[fileCount++] = arg;
    } else {
      return usageError("one input and one output");
    }
  }
  if (fileCount != 2) return usageError("one input and one output");

  ScreenPicture picture;
  std::string error;
  if (!pictureFromFile(files[0], settings, picture, error)) {
    std::fprintf(stderr, "pcxconvert: %s: %s\n", quotedName(files[0]).c_str(), error.c_str());
    return 1;
  }
  errno = 0;
  if (!pcxWriteFile(files[1].c_str(), pictureToPcx(picture))) {
    std::fprintf(stderr, "pcxconvert: cannot write %s: %s\n", quotedName(files[1]).c_str(),
                 errno ? std::strerror(errno) : "write failed");
    return 1;
  }
  return 0;
}
