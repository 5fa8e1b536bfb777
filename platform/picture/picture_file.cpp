// Reading a picture file, telling its format and handing it to the decoder
// of that format; the sizes every decoder checks before it allocates.
#include "picture/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "picture_formats.h"

namespace {

// Ends the descriptor's life with the scope, whichever way it is left; a negative `fd`, from a
// failed open, is skipped. It must not be copied, as each copy would close the same descriptor
// again.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The file opened for reading; non-blocking, so that a FIFO named as a
// picture is refused instead of waiting for a writer.
bool openPicture(const std::string& path, int& fd, std::size_t& size, std::string& error) {
  // The descriptor goes out through `fd` even when a check below returns false. Nothing here
  // closes it: that is the caller's part on every path.
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asked of the open descriptor, not of the path, so the type and size checked belong to the very
  // file that is then read.
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Opening a folder for reading succeeds, so it has to be told apart here.
  if (S_ISDIR(st.st_mode)) {
    error = "a folder, not a picture file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (!pictureFileSizeAllowed(static_cast<double>(st.st_size), error)) return false;
  size = static_cast<std::size_t>(st.st_size);
  return true;
}

// ---- Telling the format ------------------------------------------------------

enum class Kind { Png, Jpeg, Gif, Bmp, Tga, Pcx, Webp, Refused, Unknown };

// Each Refused result must carry `what`: decodeInto builds a std::string from it, which a null
// pointer would break.
struct Identified {
  Kind kind;
  const char* what = nullptr;  // for a refused format: "a TIFF picture"
};

// The length is compared first, so a file too short for a signature just does not match and memcmp
// stays inside the buffer. A plain literal ends at its first zero byte: "MM\0*" would shrink to
// "MM" and match far more, which is why signatures holding zeros are passed with an explicit
// length.
bool at(const PictureBytes& b, std::size_t offset, std::string_view s) {
  return b.size >= offset + s.size() && std::memcmp(b.data + offset, s.data(), s.size()) == 0;
}

bool namedTga(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // The cast comes first because tolower is undefined for negative values, which a plain char
  // above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tga";
}

// An SVG drawing is text: an svg element near the start, perhaps behind an
// XML declaration, comments or a byte-order mark.
bool looksLikeSvg(const PictureBytes& b) {
  // The bytes have no terminating zero, so they are searched through a view with a length.
  const std::string_view head(reinterpret_cast<const char*>(b.data),
                              std::min<std::size_t>(b.size, 4096));
  // The argument is a set of characters, not a sequence: the three byte-order mark bytes and white
  // space are passed over in whatever order they come.
  const std::size_t start = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string_view::npos || head[start] != '<') return false;
  return head.find("<svg") != std::string_view::npos;
}

// Strong signatures first; then a TGA by its name (it has no signature of its
// own, and its first bytes can look like a cursor or a PCX); then the weak
// signatures of two bytes or one. `b` is the file's first bytes, `tail` its
// last 26 or fewer.
Identified identify(const PictureBytes& b, const PictureBytes& tail, const std::string& name) {
  if (at(b, 0, "\x89PNG\r\n\x1a\n")) return {Kind::Png};
  if (at(b, 0, "\xFF\xD8\xFF")) return {Kind::Jpeg};
  if (at(b, 0, "GIF87a") || at(b, 0, "GIF89a")) return {Kind::Gif};
  // Bytes 4 to 7 hold the RIFF chunk's length, which differs between files, so they are not
  // compared.
  if (at(b, 0, "RIFF") && at(b, 8, "WEBP")) return {Kind::Webp};
  // The signature fills the last 18 of the footer's 26 bytes, so it is sought at offset 26 - 18 =
  // 8. The size test also keeps the unsigned subtraction from wrapping on a shorter file.
  if (tail.size >= 26 && at(tail, tail.size - 18, std::string_view("TRUEVISION-XFILE.\0", 18)))
    return {Kind::Tga};

  if (at(b, 0, std::string_view("II*\0", 4)) || at(b, 0, std::string_view("MM\0*", 4)) ||
      at(b, 0, std::string_view("II+\0", 4)) || at(b, 0, std::string_view("MM\0+", 4)))
    return {Kind::Refused, "a TIFF picture"};
  if (at(b, 0, "gimp xcf")) return {Kind::Refused, "an XCF picture"};
  if (at(b, 0, "8BPS")) return {Kind::Refused, "a PSD picture"};
  if (at(b, 0, "qoif")) return {Kind::Refused, "a QOI picture"};
  if (at(b, 0, "FORM") && (at(b, 8, "ILBM") || at(b, 8, "PBM ")))
    return {Kind::Refused, "an IFF (ILBM) picture"};
  // The first four bytes are the box's length, so the match starts at offset 4. Seven letters are
  // enough to take in both the avif and avis brands.
  if (at(b, 4, "ftypavi")) return {Kind::Refused, "an AVIF picture"};
  if (at(b, 4, "ftyphei") || at(b, 4, "ftypmif1") || at(b, 4, "ftypmsf1"))
    return {Kind::Refused, "a HEIF picture"};
  if (at(b, 0, "\xFF\x0A") || at(b, 0, std::string_view("\0\0\0\x0CJXL ", 8)))
    return {Kind::Refused, "a JPEG XL picture"};
  if (at(b, 0, std::string_view("\0\0\0\x0CjP  ", 8)) || at(b, 0, "\xFF\x4F\xFF\x51"))
    return {Kind::Refused, "a JPEG 2000 picture"};
  if (at(b, 0, "/* XPM */")) return {Kind::Refused, "an XPM picture"};
  if (at(b, 0, "%PDF")) return {Kind::Refused, "a PDF document"};
  if (looksLikeSvg(b)) return {Kind::Refused, "an SVG drawing"};

  // Reached only when nothing above matched: a PNG named x.tga is still read as a PNG, while a
  // file of that name starting with "BM" goes to the TGA decoder.
  if (namedTga(name)) return {Kind::Tga};

  if (at(b, 0, "BM")) return {Kind::Bmp};
  if (b.size >= 4 && b.data[0] == 10 && b.data[1] <= 5 && b.data[2] <= 1) return {Kind::Pcx};
  if (b.size >= 3 && b.data[0] == 'P' && b.data[1] >= '1' && b.data[1] <= '7' &&
      std::strchr(" \t\r\n", b.data[2]) != nullptr)
    return {Kind::Refused, "a PNM picture"};
  if (at(b, 0, std::string_view("\0\0\1\0", 4)) || at(b, 0, std::string_view("\0\0\2\0", 4)))
    return {Kind::Refused, "an ICO picture"};
  return {Kind::Unknown};
}

bool decodeInto(PictureInput& input, const std::string& name, const PictureLimits& limits,
                PictureRowSink& sink, std::string& error) {
  if (input.size() == 0) {
    error = "an empty file";
    return false;
  }
  std::uint8_t head[4096], tail[26];
  const std::size_t headSize = std::min(input.size(), sizeof head);
  // In a file under 26 bytes the tail is the whole file: with 10 bytes, both reads start at 0 and
  // take 10. As the tail is never longer than the file, the offset below cannot wrap.
  const std::size_t tailSize = std::min(input.size(), sizeof tail);
  if (!input.readAt(0, head, headSize) || !input.readAt(input.size() - tailSize, tail, tailSize)) {
    error = input.failed();
    return false;
  }
  const Identified id = identify({head, headSize}, {tail, tailSize}, name);
  // Memory running out in a decoder, or in the sink it calls on this thread, becomes an ordinary
  // refusal. Other exceptions pass through.
  try {
    if (id.kind == Kind::Png) return decodePng(input, limits, sink, error);
    if (id.kind == Kind::Jpeg) return decodeJpeg(input, limits, sink, error);
    if (id.kind == Kind::Bmp) return decodeBmp(input, limits, sink, error);
    if (id.kind == Kind::Gif) return decodeGif(input, limits, sink, error);
    if (id.kind == Kind::Tga) return decodeTga(input, limits, sink, error);
    if (id.kind == Kind::Pcx) return decodePcx(input, limits, sink, error);
    if (id.kind == Kind::Refused) {
      error = std::string(id.what) + ", a format this program does not read (it reads " +
              pictureFormatsRead() + ")";
      return false;
    }
    if (id.kind == Kind::Unknown) {
      error =
          std::string("not a picture in a format that can be read (") + pictureFormatsRead() + ")";
      return false;
    }
    // Only WebP is left by now, so a new Kind needs its own branch above or it would land here.
    // `storage` stays in scope until the decoder returns, because `in` may point into it.
    std::vector<std::uint8_t> storage;
    PictureBytes in{};
    if (!input.whole(in, storage, error)) return false;
    return decodeWebp(in, limits, sink, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory while decoding";
    return false;
  }
}

}  // namespace

const char* pictureFormatsRead() {
  return pictureReadsWebp() ? "PNG, JPEG, GIF, BMP, TGA, PCX and WebP"
                            : "PNG, JPEG, GIF, BMP, TGA and PCX";
}

bool decodePicture(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const PictureLimits& limits, DecodedPicture& out, std::string& error,
                   const PictureScaleFor& scaleFor) {
  out = DecodedPicture{};
  PictureInput input(data, size);
  PictureCollect collect(out, scaleFor);
  const bool ok = decodeInto(input, name, limits, collect, error);
  // A decoder can fail after rows were handed on, so whatever was collected is dropped.
  if (!ok) out = DecodedPicture{};
  return ok;
}

bool decodePictureFileInto(const std::string& path, PictureRowSink& sink, std::string& error) {
  int fd = -1;
  std::size_t size = 0;
  const bool opened = openPicture(path, fd, size, error);
  // Made before `opened` is tested, so that a file opened but then refused is closed too. Declared
  // before `input`, it also outlives it.
  FdCloser closer{fd};
  if (!opened) return false;
  PictureInput input(fd, size);
  // The path serves as the name that can tell a TGA, and `{}` gives the default limits. On false
  // the sink may already have been given rows, which its owner must discard.
  return decodeInto(input, path, {}, sink, error);
}

bool decodePictureFile(const std::string& path, DecodedPicture& out, std::string& error,
                       const PictureScaleFor& scaleFor) {
  out = DecodedPicture{};
  PictureCollect collect(out, scaleFor);
  const bool ok = decodePictureFileInto(path, collect, error);
  if (!ok) out = DecodedPicture{};
  return ok;
}
