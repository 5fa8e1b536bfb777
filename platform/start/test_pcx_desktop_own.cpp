// Telling, from its header, whether the folder's test.pcx is one the loader
// reads as it is: 320 x 200, one plane of 8 bits, 320 bytes a line,
// run-length coded. The loader itself reads any file as such a picture.
#include "test_pcx_desktop_own.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/file.h"
#include "base/picture_kind.h"

namespace {

constexpr std::size_t kPcxHeader = 128;
constexpr std::uint8_t kPcxMarker = 0x0A;

// Low byte first, whatever the host's byte order: 0x40 then 0x01 gives 0x0140, 320.
unsigned le16(const std::uint8_t* p) {
  return p[0] | p[1] << 8;
}

std::string plural(unsigned n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

TestPcxOwn testPcxOwn(const char* name) {
  struct stat st;
  // lstat does not follow a symbolic link, so a dangling link is not Missing; it goes on to the
  // open below, as does any error but ENOENT.
  if (::lstat(name, &st) != 0 && errno == ENOENT) return {TestPcxOwn::Kind::Missing, {}};
  int error = 0;
  const File file(openRegularFile(name, error));
  std::uint8_t h[kPcxHeader];
  // Past this check all 128 bytes of h are filled, so the fixed offsets below, up to 67, stay
  // inside it.
  if (!file || std::fread(h, 1, sizeof h, file.get()) != sizeof h)
    return {TestPcxOwn::Kind::AsItIs, {}};
  if (h[0] != kPcxMarker) {
    const char* kind = pictureKindOfBytes(h, sizeof h);
    if (!kind) return {TestPcxOwn::Kind::AsItIs, {}};
    return {TestPcxOwn::Kind::Other,
            std::string("not a PCX file (it looks like a ") + kind + " picture)"};
  }
  const unsigned encoding = h[2], bits = h[3], planes = h[65], bytesPerLine = le16(h + 66);
  // The corners are inclusive: 0 to 319 is 320 wide. Signed long lets reversed corners come out
  // zero or negative instead of wrapping round, and the message then leaves the size out.
  const long xMin = le16(h + 4), yMin = le16(h + 6), xMax = le16(h + 8), yMax = le16(h + 10);
  const long width = xMax - xMin + 1, height = yMax - yMin + 1;
  if (bits == 8 && planes == 1 && encoding == 1 && width == 320 && height == 200 &&
      bytesPerLine == 320)
    return {TestPcxOwn::Kind::AsItIs, {}};
  std::string described = "a ";
  if (width > 0 && height > 0)
    described += std::to_string(width) + " x " + std::to_string(height) + " ";
  described += "PCX of " + plural(bits, "bit") + " in " + plural(planes, "plane");
  if (encoding != 1) described += ", not run-length coded";
  // Named only where depth, planes and width already fit, as the line length may then be the sole
  // mismatch: "a 320 x 200 PCX of 8 bits in 1 plane, 322 bytes a line".
  if (bits == 8 && planes == 1 && width == 320 && bytesPerLine != 320)
    described += ", " + std::to_string(bytesPerLine) + " bytes a line";
  return {TestPcxOwn::Kind::Other, described};
}
