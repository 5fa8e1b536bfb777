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

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The file opened for reading; non-blocking, so that a FIFO named as a
// picture is refused instead of waiting for a writer.
bool openPicture(const std::string& path, int& fd, std::size_t& size, std::string& error) {
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "a folder, not a picture file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (st.st_size > kPictureMaxFileBytes) {
    error = "larger than the limit of " + std::to_string(kPictureMaxFileBytes >> 20) + " MiB";
    return false;
  }
  size = static_cast<std::size_t>(st.st_size);
  return true;
}

// ---- Telling the format ------------------------------------------------------

enum class Kind { Png, Jpeg, Gif, Bmp, Tga, Pcx, Webp, Refused, Unknown };

struct Identified {
  Kind kind;
  const char* what = nullptr;  // for a refused format: "a TIFF picture"
};

bool at(const PictureBytes& b, std::size_t offset, std::string_view s) {
  return b.size >= offset + s.size() && std::memcmp(b.data + offset, s.data(), s.size()) == 0;
}

bool namedTga(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tga";
}

// An SVG drawing is text: an svg element near the start, perhaps behind an
// XML declaration, comments or a byte-order mark.
bool looksLikeSvg(const PictureBytes& b) {
  const std::string_view head(reinterpret_cast<const char*>(b.data),
                              std::min<std::size_t>(b.size, 4096));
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
  if (at(b, 0, "RIFF") && at(b, 8, "WEBP")) return {Kind::Webp};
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

// A decoded picture handed on as the row decoders hand theirs.
bool handOn(DecodedPicture& d, PictureRowSink& sink, std::string& error) {
  if (d.screen) {
    sink.screen(std::move(*d.screen));
    return true;
  }
  const PictureShape shape{d.width, d.height, 1, d.width, d.height, d.orientation};
  if (!sink.begin(shape, error)) return false;
  for (int y = 0; y < d.height; ++y) sink.row(&d.rgba[4 * static_cast<std::size_t>(y) * d.width]);
  return true;
}

bool decodeInto(PictureInput& input, const std::string& name, const PictureLimits& limits,
                PictureRowSink& sink, std::string& error) {
  if (input.size() == 0) {
    error = "an empty file";
    return false;
  }
  std::uint8_t head[4096], tail[26];
  const std::size_t headSize = std::min(input.size(), sizeof head);
  const std::size_t tailSize = std::min(input.size(), sizeof tail);
  if (!input.readAt(0, head, headSize) || !input.readAt(input.size() - tailSize, tail, tailSize)) {
    error = input.failed();
    return false;
  }
  const Identified id = identify({head, headSize}, {tail, tailSize}, name);
  bool ok = false;
  try {
    if (id.kind == Kind::Png) return decodePng(input, limits, sink, error);
    if (id.kind == Kind::Jpeg) return decodeJpeg(input, limits, sink, error);
    if (id.kind == Kind::Bmp) return decodeBmp(input, limits, sink, error);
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
    std::vector<std::uint8_t> storage;
    PictureBytes in{};
    if (!input.whole(in, storage, error)) return false;
    DecodedPicture out;
    switch (id.kind) {
      case Kind::Gif:
        ok = decodeGif(in, limits, out, error);
        break;
      case Kind::Tga:
        ok = decodeTga(in, limits, out, error);
        break;
      case Kind::Pcx:
        ok = decodePcx(in, limits, out, error);
        break;
      case Kind::Webp:
        return decodeWebp(in, limits, sink, error);
      default:
        break;
    }
    storage = {};
    return ok && handOn(out, sink, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory while decoding";
    return false;
  }
}

// The rows kept whole, for decodePicture.
class Collect final : public PictureRowSink {
 public:
  Collect(DecodedPicture& out, const PictureScaleFor& scaleFor) : out_(out), scaleFor_(scaleFor) {}
  int scaleFor(int width, int height, int) override {
    return scaleFor_ ? scaleFor_(width, height) : 1;
  }
  bool begin(const PictureShape& shape, std::string&) override {
    out_.width = shape.width;
    out_.height = shape.height;
    out_.scale = shape.scale;
    out_.orientation = shape.orientation;
    bytes_ = shape.bytes;
    out_.rgba.resize(4 * static_cast<std::size_t>(shape.width) * shape.height);
    return true;
  }
  void row(const std::uint8_t* pixels) override {
    std::uint8_t* to = &out_.rgba[4 * static_cast<std::size_t>(y_++) * out_.width];
    if (bytes_ == 4) {
      std::memcpy(to, pixels, 4 * static_cast<std::size_t>(out_.width));
      return;
    }
    for (int x = 0; x < out_.width; ++x, to += 4, pixels += 3)
      to[0] = pixels[0], to[1] = pixels[1], to[2] = pixels[2], to[3] = 255;
  }
  void rowsWanted(int& first, int& last) const override { first = 0, last = out_.height - 1; }
  void skipped(int rows) override { y_ += rows; }
  void screen(ScreenPicture&& screen) override { out_.screen = std::move(screen); }

 private:
  DecodedPicture& out_;
  const PictureScaleFor& scaleFor_;
  int y_ = 0, bytes_ = 4;
};

}  // namespace

std::size_t PictureInput::read(std::uint8_t* into, std::size_t count) {
  count = std::min(count, size_ - at_);
  // An empty read may come with no buffer at all (a palette of no entries).
  if (count == 0) return 0;
  if (data_) {
    std::memcpy(into, data_ + at_, count);
    at_ += count;
    return count;
  }
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, into + got, count - got, static_cast<off_t>(at_ + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && failed_.empty()) failed_ = std::strerror(errno);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  at_ += got;
  return got;
}

bool PictureInput::readAt(std::size_t offset, std::uint8_t* into, std::size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  const std::size_t at = at_;
  at_ = offset;
  const bool whole = read(into, count) == count;
  at_ = at;
  if (!whole && failed_.empty()) failed_ = "the file changed while it was read";
  return whole;
}

bool PictureInput::whole(PictureBytes& bytes, std::vector<std::uint8_t>& storage,
                         std::string& error) {
  if (data_) {
    bytes = {data_, size_};
    return true;
  }
  storage.resize(size_);
  const std::size_t got = [&] {
    const std::size_t at = at_;
    at_ = 0;
    const std::size_t n = read(storage.data(), size_);
    at_ = at;
    return n;
  }();
  if (!failed_.empty()) {
    error = failed_;
    return false;
  }
  storage.resize(got);
  bytes = {storage.data(), storage.size()};
  return true;
}

const char* pictureFormatsRead() {
  return pictureReadsWebp() ? "PNG, JPEG, GIF, BMP, TGA, PCX and WebP"
                            : "PNG, JPEG, GIF, BMP, TGA and PCX";
}

bool decodePicture(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const PictureLimits& limits, DecodedPicture& out, std::string& error,
                   const PictureScaleFor& scaleFor) {
  out = DecodedPicture{};
  PictureInput input(data, size);
  Collect collect(out, scaleFor);
  const bool ok = decodeInto(input, name, limits, collect, error);
  if (!ok) out = DecodedPicture{};
  return ok;
}

bool decodePictureFileInto(const std::string& path, PictureRowSink& sink, std::string& error) {
  int fd = -1;
  std::size_t size = 0;
  const bool opened = openPicture(path, fd, size, error);
  FdCloser closer{fd};
  if (!opened) return false;
  PictureInput input(fd, size);
  return decodeInto(input, path, {}, sink, error);
}

bool decodePictureFile(const std::string& path, DecodedPicture& out, std::string& error,
                       const PictureScaleFor& scaleFor) {
  out = DecodedPicture{};
  Collect collect(out, scaleFor);
  const bool ok = decodePictureFileInto(path, collect, error);
  if (!ok) out = DecodedPicture{};
  return ok;
}
