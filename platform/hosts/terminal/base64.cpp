// Base64 for the terminal's pictures.
#include "hosts/terminal/base64.h"

namespace {

// Takes three bytes at a time as one 24-bit number, whose four 6-bit pieces index this table.
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void termAppendBase64(const std::uint8_t* data, std::size_t size, std::string& out) {
  const std::size_t start = out.size();
  // Sized once for digits and padding, so `p` never outruns it; this may reallocate, so `data`
  // must not point into `out`.
  out.resize(start + termBase64Size(size));
  char* p = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[v >> 12 & 63];
    *p++ = kDigits[v >> 6 & 63];
    *p++ = kDigits[v & 63];
  }
  if (i < size) {  // one or two bytes left: padded to four characters
    // Missing bytes count as zero bits: a lone 0x4D gives 0x4D0000, digits 19 and 16, so "TQ==".
    const std::uint32_t v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
    *p++ = kDigits[v >> 18];
    *p++ = kDigits[v >> 12 & 63];
    *p++ = i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    *p++ = '=';
  }
}
