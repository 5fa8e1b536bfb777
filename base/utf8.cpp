// Typed text for the hosts: one UTF-8 character decoded at a time.
#include "base/utf8.h"

Utf8Char utf8Next(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length;
  char32_t c;
  if (lead < 0x80) {
    return {1, lead};  // 0xxxxxxx
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;  // 110xxxxx
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;  // 1110xxxx
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;  // 11110xxx
  } else {
    return {1, kUtf8Broken};  // not a lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == s.size()) return {0, kUtf8Broken};
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return {i, kUtf8Broken};  // 10xxxxxx expected
    c = (c << 6) | (next & 0x3F);
  }
  return {length, c};
}
