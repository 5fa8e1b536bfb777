// User-given names made safe to print: one escape for each byte a terminal
// would act on.
#include "platform/machine/quoted_name.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// start of `s`, or 0: overlong forms, surrogates and the C1 controls
// (U+0080..U+009F, which some terminals obey) count as invalid.
std::size_t printableSequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length;
  std::uint32_t code;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;  // 10xxxxxx
    code = code << 6 | (byte(i) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  const bool c1 = code >= 0x80 && code <= 0x9f;
  if (overlong || surrogate || c1 || code > 0x10ffff) return 0;
  return length;
}

std::string escaped(std::string_view text, bool inQuotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c >= 0x80) {
      if (const std::size_t n = printableSequence(text.substr(i))) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    ++i;
    const char* named = c == '\n'              ? "\\n"
                        : c == '\t'            ? "\\t"
                        : c == '\r'            ? "\\r"
                        : c == '\\'            ? "\\\\"
                        : c == '"' && inQuotes ? "\\\""
                                               : nullptr;
    if (named) {
      out += named;
      continue;
    }
    if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
  return escaped(text, false);
}

std::string quotedName(std::string_view name) {
  return '"' + escaped(name, true) + '"';
}
