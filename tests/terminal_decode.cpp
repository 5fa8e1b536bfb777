// The last picture of a terminal's output stream as a PNG file, decoded by
// the tests' own decoders (tests/terminal_pictures.h): kitty's graphics
// commands or iTerm2's inline images. For measuring other viewers' output.
//
// usage: terminal_decode kitty|iterm STREAM OUT.png
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "terminal_pictures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: terminal_decode kitty|iterm STREAM OUT.png\n");
    return 2;
  }
  const std::string kind = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string stream{std::istreambuf_iterator<char>(in), {}};
  std::string error;
  pictures::Picture last;
  bool found = false;
  if (kind == "kitty") {
    std::vector<pictures::KittyPicture> shown;
    if (pictures::decodeKitty(stream, shown, error) && !shown.empty()) {
      last = shown.back().picture;
      found = true;
    }
  } else if (kind == "iterm") {
    std::vector<pictures::ItermPicture> shown;
    if (pictures::decodeIterm(stream, shown, error) && !shown.empty()) {
      last = shown.back().picture;
      found = true;
    }
  }
  if (!found) {
    std::fprintf(stderr, "terminal_decode: no %s picture in %s%s%s\n", kind.c_str(), argv[2],
                 error.empty() ? "" : ": ", error.c_str());
    return 1;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(last.width);
  image.height = static_cast<png_uint_32>(last.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, argv[3], 0, last.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "terminal_decode: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
