// The PCX loader: a 320 x 200 picture of 256 colours read by name, its runs
// decoded a block at a time, and the palette's bytes divided down to the DAC's
// six bits.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/file.h"
#include "gfx/gfx.h"
#include "gfx/pcxdecode.h"

// The header is read in one block and used as stored.
static_assert(sizeof(pcxHeaderS) == 128);
static_assert(offsetof(pcxHeaderS, bitsPerPixel) == 3);
static_assert(offsetof(pcxHeaderS, xMin) == 4 && offsetof(pcxHeaderS, yMax) == 10);
static_assert(offsetof(pcxHeaderS, hRes) == 12 && offsetof(pcxHeaderS, vRes) == 14);
static_assert(offsetof(pcxHeaderS, pal16) == 16 && offsetof(pcxHeaderS, reserverd) == 64);
static_assert(offsetof(pcxHeaderS, colorPlanes) == 65 && offsetof(pcxHeaderS, bytesPerLine) == 66);
static_assert(offsetof(pcxHeaderS, paletteType) == 68 && offsetof(pcxHeaderS, filler) == 70);
static_assert(std::endian::native == std::endian::little, "16-bit header fields are little-endian");

namespace {

constexpr std::size_t kNameChars = 68;  // the name buffer holds these and the terminating zero
constexpr std::size_t kBlockBytes = 5120;
constexpr std::size_t kImageBytes = 64000;
constexpr long kPaletteBytes = 768;
constexpr std::uint8_t kLiteralMax = 0xBF;  // 10xxxxxx and below: one pixel; 11xxxxxx: a count
constexpr std::uint8_t kCountBits = 0x3F;   // xx111111

// ---- Decoding ----

// Bit i is set where byte i of the 64 at `p` is a count-byte pattern (0xC0..0xFF).
std::uint64_t highBytes(const std::uint8_t* p) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i countMin = _mm_set1_epi8(static_cast<char>(0xC0));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, countMin), v);
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(high)))
            << (16 * k);
  }
#else
  for (int k = 0; k < 8; ++k) {
    std::uint64_t w;
    std::memcpy(&w, p + 8 * k, 8);
    // Bit 7 of each byte stays set where bit 6 is set too; the multiply gathers them.
    const std::uint64_t top = w & (w << 1) & 0x8080808080808080u;
    mask |= (((top >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
  }
#endif
  return mask;
}

// Of 64 bytes that start on a code byte, the ones that are count bytes: in a
// stretch of high bytes they alternate count, run value, count, ... from its
// first byte on, so they take the parity of the stretch's start. Adding the
// odd starts carries through (and clears) exactly the stretches that begin on
// an odd position.
std::uint64_t countBytes(std::uint64_t high) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t starts = high & ~(high << 1);
  const std::uint64_t cleared = high + (starts & ~kEven);
  return (high & ~cleared & ~kEven) | (high & cleared & kEven);
}

// Decodes 64 input bytes at a time while the input holds 128 more and the
// picture has room for the whole stores: literal stretches are copied and runs
// filled 64 bytes at once, then the cursor advances by what was meant. Returns
// where the input stopped, always on a code byte.
const std::uint8_t* decodeWide(const std::uint8_t* in, const std::uint8_t* inEnd,
                               std::uint8_t*& outRef, const std::uint8_t* end) {
  constexpr std::ptrdiff_t kWindow = 64;
  constexpr std::ptrdiff_t kRoom = 2 * kWindow;  // a literal copy and a run store
  std::uint8_t* out = outRef;
  while (inEnd - in >= kRoom) {
    std::uint64_t counts = countBytes(highBytes(in));
    std::ptrdiff_t taken = 0;  // bytes of this window decoded so far
    while (counts != 0) {
      if (end - out < kRoom) {
        outRef = out;
        return in + taken;
      }
      const int at = std::countr_zero(counts);
      counts &= counts - 1;
      // Exactly what the code means and not a byte more: pixels beyond the
      // last one decoded must keep what the destination held.
      const std::ptrdiff_t literals = at - taken;
      std::memcpy(out, in + taken, literals);
      out += literals;
      const int run = in[at] & kCountBits;
      std::memset(out, in[at + 1], run);
      out += run;
      taken = at + 2;
    }
    if (taken < kWindow) {
      if (end - out < kWindow) {
        in += taken;
        break;
      }
      std::memcpy(out, in + taken, kWindow - taken);
      out += kWindow - taken;
      taken = kWindow;
    }
    in += taken;
  }
  outRef = out;
  return in;
}

// ---- Failure reasons ----

thread_local const char* failReason = "no failure";
thread_local int failErrno = 0;

std::uint8_t* fail(const char* reason) {
  failReason = reason;
  return nullptr;
}

std::uint8_t* failSystem(int error) {
  failReason = error == kNotRegularFile ? "not a regular file"
               : error != 0             ? nullptr
                                        : "read error";
  failErrno = error;
  return nullptr;
}

struct HeapRelease {
  void operator()(std::uint8_t* block) const { std::free(block); }
};

}  // namespace

void pcxDecodeBlock(PcxDecoder& decoder, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* in = data;
  const std::uint8_t* const inEnd = data + size;
  std::uint8_t* out = decoder.out;
  std::uint8_t* const end = decoder.end;
  if (decoder.pendingCount >= 0 && in < inEnd && out < end) {
    const auto n = std::min<std::ptrdiff_t>(decoder.pendingCount, end - out);
    std::memset(out, *in++, n);
    out += n;
    decoder.pendingCount = -1;
  }
  in = decodeWide(in, inEnd, out, end);
  while (out < end && in < inEnd) {
    const std::uint8_t code = *in++;
    if (code <= kLiteralMax) {
      *out++ = code;
      continue;
    }
    if (in == inEnd) {
      decoder.pendingCount = code & kCountBits;
      break;
    }
    // A run that reaches past the last pixel is cut there.
    const auto n = std::min<std::ptrdiff_t>(code & kCountBits, end - out);
    std::memset(out, *in++, n);
    out += n;
  }
  decoder.out = out;
}

std::size_t pcxDecode(const std::uint8_t* data, std::size_t size, std::uint8_t* image) {
  PcxDecoder decoder{image, image + kImageBytes};
  pcxDecodeBlock(decoder, data, size);
  return static_cast<std::size_t>(decoder.out - image);
}

const char* gfxGetPCXError() {
  return failReason != nullptr ? failReason : std::strerror(failErrno);
}

std::uint8_t* gfxLoadPCX(const char* pcxFName, std::uint8_t* image, std::uint8_t* palette) {
  // A cut name would open some other file.
  if (std::strlen(pcxFName) > kNameChars) return fail("file name longer than 68 characters");
  char pcxFilename[kNameChars + 1];
  std::snprintf(pcxFilename, sizeof pcxFilename, "%s", pcxFName);

  int error = 0;
  const File pcxFile(openRegularFile(pcxFilename, error));
  if (!pcxFile) return failSystem(error);
  // Whole blocks go straight into the read buffer, without a second copy in the stream.
  std::setvbuf(pcxFile.get(), nullptr, _IONBF, 0);
  return pcxLoadFile(pcxFile.get(), image, palette);
}

std::uint8_t* pcxLoadFile(std::FILE* file, std::uint8_t* image, std::uint8_t* palette) {
  pcxHeaderS pcxHeader;
  if (std::fread(&pcxHeader, sizeof pcxHeader, 1, file) != 1) {
    return std::ferror(file) ? failSystem(errno) : fail("shorter than the 128-byte header");
  }
  if (pcxHeader.bitsPerPixel != 8) return fail("not 8 bits per pixel");

  // The trailer has to be there before anything is allocated or written.
  if (palette != nullptr) {
    if (std::fseek(file, 0, SEEK_END) != 0) return failSystem(errno);
    const long size = std::ftell(file);
    if (size < 0) return failSystem(errno);
    if (size < kPaletteBytes) return fail("shorter than the 768-byte palette");
    if (std::fseek(file, static_cast<long>(sizeof pcxHeader), SEEK_SET) != 0) {
      return failSystem(errno);
    }
  }

  std::unique_ptr<std::uint8_t, HeapRelease> newImage;
  std::uint8_t* destination = vgaScreen;
  if (image != vgaScreen) {
    // Cleared, so that pixels the data does not reach are palette index 0.
    newImage.reset(static_cast<std::uint8_t*>(std::calloc(kImageBytes, 1)));
    if (!newImage) return fail("out of memory");
    destination = newImage.get();
  }
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kBlockBytes]);
  if (!buffer) return fail("out of memory");

  // Refilled only when every byte is taken, so a count byte that ends one
  // block pairs with the run value that starts the next. A refill that reads
  // nothing ends the picture, wherever it stands.
  PcxDecoder decoder{destination, destination + kImageBytes};
  while (decoder.out != decoder.end) {
    const std::size_t bRead = std::fread(buffer.get(), 1, kBlockBytes, file);
    if (std::ferror(file)) return failSystem(errno);
    if (bRead == 0) break;
    pcxDecodeBlock(decoder, buffer.get(), bRead);
  }

  if (palette != nullptr) {
    if (std::fseek(file, -kPaletteBytes, SEEK_END) != 0) return failSystem(errno);
    if (std::fread(palette, 1, kPaletteBytes, file) != kPaletteBytes) {
      return std::ferror(file) ? failSystem(errno) : fail("palette cut short");
    }
    // Eight-bit intensities to the DAC's six.
    for (long k = 0; k < kPaletteBytes; ++k) palette[k] >>= 2;
  }
  newImage.release();
  return destination;
}
