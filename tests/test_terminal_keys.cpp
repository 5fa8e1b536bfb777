// The terminal's keys: escape sequences to DOS codes, a lone Escape after
// its timeout, split sequences, and noise dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/keys.h"
#include "machine/keyboard.h"

namespace {

TermKey chr(std::uint8_t c) {
  return {TermKey::Kind::Char, c};
}
TermKey scan(std::uint8_t s) {
  return {TermKey::Kind::Scan, s};
}
const TermKey kQuit{TermKey::Kind::Quit, 0};

std::string describe(const std::vector<TermKey>& keys) {
  std::string s;
  for (const TermKey& k : keys) {
    s += k.kind == TermKey::Kind::Char   ? "char "
         : k.kind == TermKey::Kind::Scan ? "scan "
                                         : "quit ";
    s += std::to_string(k.code) + "; ";
  }
  return s;
}

// Everything a whole key sends decodes at once, nothing left over.
TEST(TermKeys, EachSequenceGivesTheDosCodesOfItsKey) {
  struct Case {
    const char* bytes;
    std::vector<TermKey> keys;
  };
  const Case cases[] = {
      {"a", {chr('a')}},
      {" ~", {chr(' '), chr('~')}},
      {"\r", {chr(kKeyEnter)}},
      {"\x7f", {chr(kKeyBackspace)}},
      {"\x08", {chr(kKeyBackspace)}},
      {"\t", {chr(kKeyTab)}},
      {"\x01", {chr(1)}},  // Ctrl-A
      {"\x03", {kQuit}},   // Ctrl-C
      {"\x1b[A", {scan(kScanUp)}},
      {"\x1b[B", {scan(kScanDown)}},
      {"\x1b[C", {scan(kScanRight)}},
      {"\x1b[D", {scan(kScanLeft)}},
      {"\x1bOA", {scan(kScanUp)}},  // application cursor mode
      {"\x1bOD", {scan(kScanLeft)}},
      {"\x1b[1;5A", {scan(kScanUp)}},  // with Ctrl
      {"\x1b[H", {scan(kScanHome)}},
      {"\x1b[F", {scan(kScanEnd)}},
      {"\x1bOH", {scan(kScanHome)}},
      {"\x1bOF", {scan(kScanEnd)}},
      {"\x1b[1~", {scan(kScanHome)}},
      {"\x1b[7~", {scan(kScanHome)}},
      {"\x1b[4~", {scan(kScanEnd)}},
      {"\x1b[8~", {scan(kScanEnd)}},
      {"\x1b[2~", {scan(kScanInsert)}},
      {"\x1b[3~", {scan(kScanDelete)}},
      {"\x1b[3;2~", {scan(kScanDelete)}},  // with Shift
      {"\x1b[5~", {scan(kScanPageUp)}},
      {"\x1b[6~", {scan(kScanPageDown)}},
      {"\x1bOP", {scan(kScanF1)}},
      {"\x1bOQ", {scan(kScanF1 + 1)}},
      {"\x1bOR", {scan(kScanF1 + 2)}},
      {"\x1bOS", {scan(kScanF1 + 3)}},
      {"\x1b[1;2P", {scan(kScanF1)}},
      {"\x1b[11~", {scan(kScanF1)}},
      {"\x1b[14~", {scan(kScanF1 + 3)}},
      {"\x1b[15~", {scan(kScanF1 + 4)}},
      {"\x1b[17~", {scan(kScanF1 + 5)}},
      {"\x1b[21~", {scan(kScanF10)}},
      {"\x1b[23~", {scan(kScanF11)}},
      {"\x1b[24~", {scan(kScanF12)}},
      {"\x1b[[A", {scan(kScanF1)}},  // the Linux console
      {"\x1b[[E", {scan(kScanF1 + 4)}},
      {"\x1b[Z", {scan(0x0F)}},      // Shift+Tab
      {"\x1bOM", {chr(kKeyEnter)}},  // keypad Enter
      {"\xc3\xa9", {chr(0x82)}},     // é in UTF-8: its DOS code
      {"\xe2\x82\xac", {}},          // a character DOS lacks gives nothing, as in the window
      {"\x1b[I\x1b[O", {}},          // focus reports: no key
      {"\x1b[200~", {}},             // start of a paste: no key
      {"\x1bx", {chr(kKeyEscape), chr('x')}},  // Alt+x
      {"a\x1b[Ab\x1bOPc", {chr('a'), scan(kScanUp), chr('b'), scan(kScanF1), chr('c')}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    std::vector<TermKey> keys;
    EXPECT_EQ(termDecodeKeys(bytes, false, keys), bytes.size()) << describe(keys);
    EXPECT_EQ(keys, c.keys) << "bytes " << ::testing::PrintToString(bytes) << " gave "
                            << describe(keys);
  }
}

TEST(TermKeys, ALoneEscapeWaitsForTheTimeoutAndThenIsTheEscapeKey) {
  std::vector<TermKey> keys;
  EXPECT_EQ(termDecodeKeys("\x1b", false, keys), 0u);  // could be the start of a sequence
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(termDecodeKeys("\x1b", true, keys), 1u);
  EXPECT_EQ(keys, std::vector<TermKey>{chr(kKeyEscape)});

  // Two Escapes: the first is a key at once, the second waits.
  keys.clear();
  EXPECT_EQ(termDecodeKeys("\x1b\x1b", false, keys), 1u);
  EXPECT_EQ(keys, std::vector<TermKey>{chr(kKeyEscape)});

  // A sequence broken off by the timeout: Escape, then the rest as typed.
  keys.clear();
  EXPECT_EQ(termDecodeKeys("\x1b[", true, keys), 2u);
  EXPECT_EQ(keys, (std::vector<TermKey>{chr(kKeyEscape), chr('[')}));
}

// However the bytes are split across reads, the keys come out the same, and
// none before its sequence is whole.
TEST(TermKeys, SplitSequencesDecodeAsWhole) {
  const std::string bytes = "x\x1b[24~\x1bOB\xc3\xa9\x1b[1;5Dy";
  const std::vector<TermKey> whole = {chr('x'),  scan(kScanF12),  scan(kScanDown),
                                      chr(0x82), scan(kScanLeft), chr('y')};
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    for (std::size_t second = split; second <= bytes.size(); ++second) {
      std::string buffer;
      std::vector<TermKey> keys;
      for (const std::string& chunk :
           {bytes.substr(0, split), bytes.substr(split, second - split), bytes.substr(second)}) {
        buffer += chunk;
        buffer.erase(0, termDecodeKeys(buffer, false, keys));
      }
      EXPECT_TRUE(buffer.empty()) << split << " " << second;
      EXPECT_EQ(keys, whole) << "split at " << split << " and " << second << ": " << describe(keys);
    }
  }
}

TEST(TermKeys, NoiseIsDroppedWithoutStallingTheKeysBehindIt) {
  std::vector<TermKey> keys;
  // A CSI that never ends is not held back forever.
  const std::string endless = "\x1b[" + std::string(40, '1');
  EXPECT_EQ(termDecodeKeys(endless, false, keys), endless.size());
  // A CSI broken off by a control byte, a stray continuation byte, a cut UTF-8
  // character at the timeout.
  EXPECT_EQ(termDecodeKeys("\x1b[1\rz\x80q", false, keys), 7u);
  EXPECT_EQ(termDecodeKeys("\xc3", true, keys), 1u);
  EXPECT_EQ(keys, (std::vector<TermKey>{chr(kKeyEnter), chr('z'), chr('q')}));
}

}  // namespace
