// The palette routines against the adapter model: what reaches the DAC, in
// which uploads, and what the buffers and files hold afterwards.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One upload as the bus saw it: the index written to 0x3C8 and the data bytes
// sent to 0x3C9 after it.
struct Upload {
  int index;  // -1: data arrived with no index written first
  Bytes data;
};
std::vector<Upload> uploads;
int otherPortWrites = 0;

void recordPort(std::uint16_t port, std::uint8_t value) {
  if (port == 0x3C8) {
    uploads.push_back({value, {}});
  } else if (port == 0x3C9) {
    if (uploads.empty()) uploads.push_back({-1, {}});
    uploads.back().data.push_back(value);
  } else {
    ++otherPortWrites;
  }
}

// Bytes with bits 6 and 7 in use, so that a routine masking or converting them
// shows: byte i is i * step + offset, and with an odd step no two entries match.
Bytes pattern(std::size_t size, unsigned step = 37, unsigned offset = 11) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * step + offset);
  return b;
}

// Every test starts from a DAC whose 256 entries are all lit and unlike the
// power-on palette, so that an entry left unwritten, or written black, shows.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    vgaReset();
    outportb(0x3C8, 0);
    for (int k = 0; k < 256; ++k) {
      before[k] = {static_cast<std::uint8_t>(k % 63 + 1),
                   static_cast<std::uint8_t>((k + 21) % 63 + 1),
                   static_cast<std::uint8_t>((k + 42) % 63 + 1)};
      outportb(0x3C9, before[k].red);
      outportb(0x3C9, before[k].green);
      outportb(0x3C9, before[k].blue);
    }
    writesBefore = vgaState().portWrites;
    uploads.clear();
    otherPortWrites = 0;
    vgaWatchPorts(recordPort);
  }
  void TearDown() override { vgaWatchPorts(nullptr); }

  static std::uint64_t portWrites() { return vgaState().portWrites - writesBefore; }

  // DAC entries index, index + 1, ... (wrapping at 256) hold the low six bits
  // of `shown`; every other entry is as the test found it.
  static void expectDac(int index, const Bytes& shown) {
    const int entries = static_cast<int>(shown.size() / 3);
    for (int k = 0; k < 256; ++k) {
      const int n = (k - index + 256) % 256;
      const VgaDacEntry& got = vgaState().dac[k];
      VgaDacEntry want = before[k];
      if (n < entries) {
        want = {static_cast<std::uint8_t>(shown[3 * n] & 0x3F),
                static_cast<std::uint8_t>(shown[3 * n + 1] & 0x3F),
                static_cast<std::uint8_t>(shown[3 * n + 2] & 0x3F)};
      }
      ASSERT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue)
          << "DAC entry " << k << " is (" << +got.red << ", " << +got.green << ", " << +got.blue
          << "), expected (" << +want.red << ", " << +want.green << ", " << +want.blue << ")";
    }
  }

  // Exactly one upload, of all 256 entries from `buffer`.
  static void expectWholeUpload(const Bytes& buffer) {
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].index, 0);
    EXPECT_EQ(uploads[0].data, buffer);
    EXPECT_EQ(portWrites(), 769u);
    expectDac(0, buffer);
  }

  static inline VgaDacEntry before[256];
  static inline std::uint64_t writesBefore = 0;
};

// ---- gfxSetPalette and gfxBlackPalette ----

struct SetCase {
  std::int16_t first, number;
  int index;    // what the index port receives
  int entries;  // entries sent; 0: no port written at all
};

TEST_F(Palette, SetPaletteSendsTheRunFromTheStartOfTheSource) {
  constexpr SetCase kCases[] = {
      {0, 256, 0, 256},     // the whole DAC, bytes 0 to 767
      {0, 255, 0, 255},     // an exclusive end: entry 255 keeps its colour
      {10, 20, 10, 10},     // entries 10 to 19 from bytes 0 to 29, not 30 to 59
      {5, 5, 5, 1},         // the end is tested after the first entry is sent
      {5, 6, 5, 1},         //
      {5, 4, 0, 0},         // an end before the start: not even the index is written
      {0, -1, 0, 0},        //
      {255, 256, 255, 1},   // entry 255 alone, from bytes 0 to 2
      {0, 1000, 0, 256},    // never more than the DAC's 256 entries (768 bytes)
      {-5, 300, 251, 256},  // the index takes the low 8 bits and wraps
      {-32768, 32767, 0, 256},
  };
  for (const SetCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "gfxSetPalette(" << c.first << ", " << c.number << ")");
    SetUp();
    // Exactly the bytes the call may read, so that reading one more is caught.
    const Bytes source = pattern(3 * std::max(c.entries, 1));
    gfxSetPalette(c.first, c.number, source.data());

    EXPECT_EQ(otherPortWrites, 0);
    if (c.entries == 0) {
      EXPECT_TRUE(uploads.empty());
      EXPECT_EQ(portWrites(), 0u);
      expectDac(0, {});
      continue;
    }
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].index, c.index);
    EXPECT_EQ(uploads[0].data, source);  // unchanged: the DAC itself drops bits 6 and 7
    EXPECT_EQ(portWrites(), 1u + 3u * c.entries);
    expectDac(c.index, source);
  }
}

TEST_F(Palette, BlackPaletteClearsAndShowsAllEntries) {
  Bytes buffer = pattern(768);
  gfxBlackPalette(buffer.data());
  EXPECT_EQ(buffer, Bytes(768, 0));
  expectWholeUpload(buffer);  // entry 255 black too, as the buffer says
}

// ---- gfxLoadPalette and gfxSavePalette ----

class PaletteFiles : public Palette {
 protected:
  void SetUp() override {
    Palette::SetUp();
    if (dir.empty()) {
      std::string name = (fs::temp_directory_path() / "palette-XXXXXX").string();
      ASSERT_NE(::mkdtemp(name.data()), nullptr);
      dir = name;
    }
  }
  void TearDown() override {
    Palette::TearDown();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  // What the folder holds, by name: a temporary file left behind shows here.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void writeFile(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
  }
  static Bytes readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
};

TEST_F(PaletteFiles, SaveAndLoadRoundTripEveryByteValue) {
  Bytes saved(768);
  for (int i = 0; i < 768; ++i) saved[i] = static_cast<std::uint8_t>(i);  // 0x0A, 0x0D, 0x1A...
  const Bytes savedCopy = saved;
  const std::string file = path("colours.pal");

  ASSERT_TRUE(gfxSavePalette(file.c_str(), saved.data()));
  EXPECT_EQ(saved, savedCopy);
  EXPECT_EQ(portWrites(), 0u);  // saving never touches the DAC
  EXPECT_EQ(readFile(file), saved);
  EXPECT_EQ(listing(), std::vector<std::string>{"colours.pal"});

  Bytes loaded(768, 0xEE);
  ASSERT_TRUE(gfxLoadPalette(file.c_str(), loaded.data()));
  EXPECT_EQ(loaded, saved);
  expectWholeUpload(loaded);  // entry 255 shows the file's last entry
}

TEST_F(PaletteFiles, LoadUsesTheFirst768BytesAndShowsOnlyAWholePalette) {
  struct Case {
    const char* what;
    int size;  // -1: no such file
  };
  constexpr Case kCases[] = {
      {"exactly a palette", 768}, {"longer", 1000}, {"short", 500},
      {"one byte short", 767},    {"empty", 0},     {"missing", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string file = path(std::string(c.what) + ".pal");
    const Bytes contents = pattern(std::max(c.size, 0), 5, 3);
    if (c.size >= 0) writeFile(file, contents);

    Bytes buffer(768, 0xEE);
    const bool whole = c.size >= 768;
    EXPECT_EQ(gfxLoadPalette(file.c_str(), buffer.data()), whole);

    Bytes expected(768, 0xEE);  // a short file fills only the bytes it has
    std::copy_n(contents.begin(), std::min(std::max(c.size, 0), 768), expected.begin());
    EXPECT_EQ(buffer, expected);
    if (whole) {
      expectWholeUpload(expected);
    } else {
      EXPECT_EQ(portWrites(), 0u);
      expectDac(0, {});
    }
  }
}

TEST_F(PaletteFiles, LoadTakesNamesOfUpTo68Characters) {
  const std::string stem = path("");
  if (stem.size() + 1 > 68) GTEST_SKIP() << "the temporary folder's name is too long";
  const Bytes contents = pattern(768, 3, 1);
  for (const std::size_t length : {67u, 68u, 69u, 70u}) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    SetUp();
    const std::string name = stem + std::string(length - stem.size(), 'n');
    ASSERT_EQ(name.size(), length);
    writeFile(name, contents);
    // A 69-character name must not open its first 68 characters instead.
    writeFile(name.substr(0, 68), contents);

    Bytes buffer(768, 0xEE);
    const bool fits = length <= 68;
    EXPECT_EQ(gfxLoadPalette(name.c_str(), buffer.data()), fits);
    EXPECT_EQ(buffer, fits ? contents : Bytes(768, 0xEE));
    EXPECT_EQ(portWrites(), fits ? 769u : 0u);
  }
}

TEST_F(PaletteFiles, SaveOverALongerFileLeavesExactly768Bytes) {
  const std::string file = path("old.pal");
  writeFile(file, Bytes(2000, 0x77));
  const Bytes palette = pattern(768);
  ASSERT_TRUE(gfxSavePalette(file.c_str(), palette.data()));
  EXPECT_EQ(fs::file_size(file), 768u);
  EXPECT_EQ(readFile(file), palette);
  EXPECT_EQ(listing(), std::vector<std::string>{"old.pal"});
}

TEST_F(PaletteFiles, SaveKeepsTheReplacedFilesPermissions) {
  const Bytes palette = pattern(768);
  const std::string kept = path("kept.pal");
  writeFile(kept, Bytes(768, 1));
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(gfxSavePalette(kept.c_str(), palette.data()));
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file gets what creating it directly would: 0666 less the umask.
  const mode_t oldMask = ::umask(022);
  const std::string fresh = path("new.pal");
  const bool saved = gfxSavePalette(fresh.c_str(), palette.data());
  ::umask(oldMask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(0644));
}

TEST_F(PaletteFiles, SaveIntoAMissingFolderFailsAndCreatesNothing) {
  const Bytes palette = pattern(768);
  EXPECT_FALSE(gfxSavePalette(path("nowhere/colours.pal").c_str(), palette.data()));
  EXPECT_TRUE(listing().empty());
}

// The write runs into a file-size limit part-way through the 768 bytes, as on
// a full disk; only a child process can take such a limit.
TEST_F(PaletteFiles, SaveThatFailsPartWayKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string file = path("colours.pal");
  const Bytes old = pattern(768, 7, 2);
  writeFile(file, old);
  const Bytes palette = pattern(768);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    ::_exit(gfxSavePalette(file.c_str(), palette.data()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failed save was reported as a success";

  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(listing(), std::vector<std::string>{"colours.pal"});
}

// Through symbolic links the save writes the file they name and keeps them.
TEST_F(PaletteFiles, SaveThroughSymbolicLinksWritesTheFileTheyName) {
  struct Link {
    std::string name, to;  // `to` starting with '/': that name inside the scratch folder
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    const char* saveAs;
    const char* writes;  // null: refused
  } const cases[] = {
      {"beside its file", {{"link.pal", "real.pal"}}, "link.pal", "real.pal"},
      {"from another folder", {{"sub/link.pal", "../real.pal"}}, "sub/link.pal", "real.pal"},
      {"absolute", {{"abs.pal", "/real.pal"}}, "abs.pal", "real.pal"},
      {"a chain", {{"a.pal", "sub/b.pal"}, {"sub/b.pal", "../real.pal"}}, "a.pal", "real.pal"},
      {"dangling", {{"dangling.pal", "sub/new.pal"}}, "dangling.pal", "sub/new.pal"},
      {"a loop", {{"loop.pal", "loop2.pal"}, {"loop2.pal", "loop.pal"}}, "loop.pal", nullptr},
  };
  const Bytes old = pattern(768, 7, 2), palette = pattern(768);
  constexpr auto kMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    writeFile(path("real.pal"), old);
    fs::permissions(path("real.pal"), kMode);
    auto linkText = [&](const Link& l) { return l.to[0] == '/' ? dir.string() + l.to : l.to; };
    for (const Link& l : c.links) fs::create_symlink(linkText(l), dir / l.name);

    EXPECT_EQ(gfxSavePalette(path(c.saveAs).c_str(), palette.data()), c.writes != nullptr);
    for (const Link& l : c.links) {
      ASSERT_TRUE(fs::is_symlink(dir / l.name)) << l.name << " is no longer a link";
      EXPECT_EQ(fs::read_symlink(dir / l.name), linkText(l));
    }
    const std::string_view writes = c.writes ? c.writes : "";
    if (!writes.empty()) {
      EXPECT_EQ(readFile(path(c.writes)), palette);
    }
    if (writes == "real.pal") {
      EXPECT_EQ(fs::status(path("real.pal")).permissions(), kMode);  // its own, not the link's
    } else {
      EXPECT_EQ(readFile(path("real.pal")), old);
    }
    for (const auto& e : fs::recursive_directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".palette-"), std::string::npos) << e.path();
  }
}

// What the atomic replacement means for hard links, as gfx.h says.
TEST_F(PaletteFiles, SaveReplacesOnlyTheNameItIsGiven) {
  const Bytes old = pattern(768, 7, 2), palette = pattern(768);
  writeFile(path("colours.pal"), old);
  fs::create_hard_link(path("colours.pal"), path("other.pal"));
  ASSERT_TRUE(gfxSavePalette(path("colours.pal").c_str(), palette.data()));
  EXPECT_EQ(readFile(path("colours.pal")), palette);
  EXPECT_EQ(readFile(path("other.pal")), old);
}

// The shell's rule for '>': a file the saver may not write is refused and
// keeps its bytes, though the folder would let it be replaced. Root may write
// every file, so as root the saves run as an unprivileged user.
TEST_F(PaletteFiles, SaveRefusesAFileTheSaverMayNotWrite) {
  const Bytes old = pattern(768, 7, 2), palette = pattern(768);
  writeFile(path("readonly.pal"), old);
  fs::permissions(path("readonly.pal"), static_cast<fs::perms>(0444));
  fs::create_symlink("readonly.pal", path("link.pal"));
  fs::permissions(dir, fs::perms::all);  // anyone may make and replace files here

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Relative names from here on: the folders above need not be open to that user.
    if (::chdir(dir.c_str()) != 0) ::_exit(10);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(77);
    const bool refused = !gfxSavePalette("readonly.pal", palette.data());
    const bool refusedThroughLink = !gfxSavePalette("link.pal", palette.data());
    const bool newFileSaved = gfxSavePalette("fresh.pal", palette.data());
    ::_exit(refused + 2 * refusedThroughLink + 4 * newFileSaved);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 7)
      << "1: the file was refused, 2: also through a link, 4: a new file was still saved";
  EXPECT_EQ(readFile(path("readonly.pal")), old);
  EXPECT_EQ(listing(), (std::vector<std::string>{"fresh.pal", "link.pal", "readonly.pal"}));
}

// Neither a FIFO nor a folder is a palette file: loading one does not wait for
// a writer (the alarm would end the test), saving does not replace it.
TEST_F(PaletteFiles, FifosAndFoldersAreNeitherLoadedNorReplaced) {
  ASSERT_EQ(::mkfifo(path("fifo.pal").c_str(), 0600), 0);
  fs::create_directory(path("folder.pal"));
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);  // short names for the loader, whatever the folder's own
  const Bytes palette = pattern(768);
  Bytes buffer(768, 0xEE);
  ::alarm(10);
  for (const char* name : {"fifo.pal", "folder.pal"}) {
    EXPECT_FALSE(gfxLoadPalette(name, buffer.data())) << name;
    EXPECT_FALSE(gfxSavePalette(name, palette.data())) << name;
  }
  ::alarm(0);
  fs::current_path(cwd);
  EXPECT_EQ(buffer, Bytes(768, 0xEE));
  EXPECT_EQ(portWrites(), 0u);
  EXPECT_TRUE(fs::is_fifo(path("fifo.pal")));
  EXPECT_TRUE(fs::is_directory(path("folder.pal")));
  EXPECT_EQ(listing(), (std::vector<std::string>{"fifo.pal", "folder.pal"}));
}

// ---- gfxFadeIn and gfxFadeOut ----

using Levels = std::array<int, 32>;

// The values each of the 32 uploads shows for a palette of one repeated byte.
struct LevelCase {
  const char* what;
  bool fadeIn;
  std::uint8_t target;
  Levels shown;
};

TEST_F(Palette, FadesShowEachLevelOnceInOrder) {
  // clang-format off
  const LevelCase kCases[] = {
      {"63 in: the last upload is the palette itself", true, 63,
       { 1,  3,  5,  7,  9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31,
        33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63}},
      {"32 in", true, 32,
       { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}},
      {"1 in: dark until the last level", true, 1,
       { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
         0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1}},
      {"0xFF in: stays 0xFF from level 1", true, 0xFF,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"63 out: one step below, then down to black", false, 63,
       {61, 59, 57, 55, 53, 51, 49, 47, 45, 43, 41, 39, 37, 35, 33, 31,
        29, 27, 25, 23, 21, 19, 17, 15, 13, 11,  9,  7,  5,  3,  1,  0}},
      {"32 out", false, 32,
       {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
        15, 14, 13, 12, 11, 10,  9,  8,  7,  6,  5,  4,  3,  2,  1,  0}},
      {"0x80 out: signed, 0x84 at level 31", false, 0x80,
       {0x84, 0x88, 0x8C, 0x90, 0x94, 0x98, 0x9C, 0xA0,
        0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0,
        0xC4, 0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC, 0xE0,
        0xE4, 0xE8, 0xEC, 0xF0, 0xF4, 0xF8, 0xFC, 0x00}},
  };
  // clang-format on
  for (const LevelCase& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const Bytes target(768, c.target);
    (c.fadeIn ? gfxFadeIn : gfxFadeOut)(0, 256, target.data());

    ASSERT_EQ(uploads.size(), 32u);
    for (int n = 0; n < 32; ++n) {
      SCOPED_TRACE(testing::Message() << "upload " << n);
      EXPECT_EQ(uploads[n].index, 0);
      EXPECT_EQ(uploads[n].data, Bytes(768, static_cast<std::uint8_t>(c.shown[n])));
    }
    EXPECT_EQ(portWrites(), 32u * 769u);
    EXPECT_EQ(Bytes(gfxPalette, gfxPalette + 768), uploads.back().data);  // the last level stays
    expectDac(0, uploads.back().data);
  }
}

// Which entries a fade covers. gfxPalette starts filled with a marker; the
// covered bytes end at the target (fade-in) or at zero (fade-out), the rest
// keep the marker, and the DAC changes only in the uploaded entries.
struct RangeCase {
  std::int16_t first, number;
  int entries;                 // sent per upload from entry `first`; 0: nothing happens at all
  int scaledBegin, scaledEnd;  // the bytes of gfxPalette (and of the target) the fade builds
};

TEST_F(Palette, FadesCoverEntriesFirstToNumberMinusOne) {
  constexpr std::uint8_t kMarker = 0x5A;
  constexpr RangeCase kCases[] = {
      {0, 16, 16, 0, 48},       // the rest of the DAC and of gfxPalette left alone
      {0, 256, 256, 0, 768},    //
      {0, 300, 256, 0, 768},    // above 256 counts as 256: no byte past 767 is read
      {0, 0, 1, 0, 0},          // nothing built; entry 0 sent from gfxPalette as it was
      {10, 20, 10, 30, 60},     // a later start fades the same bytes of both buffers
      {255, 256, 1, 765, 768},  //
      {255, 255, 1, 765, 765},  // like (0, 0): entry 255 as gfxPalette holds it
      {0, -1, 0, 0, 0},         // a negative number does nothing at all
      {20, 10, 0, 0, 0},        // an end before the start
      {-1, 10, 0, 0, 0},        // no entry before 0
      {256, 256, 0, 0, 0},      // nor after 255
  };
  for (const bool fadeIn : {true, false}) {
    for (const RangeCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << (fadeIn ? "gfxFadeIn(" : "gfxFadeOut(") << c.first << ", "
                                      << c.number << ")");
      SetUp();
      std::fill(std::begin(gfxPalette), std::end(gfxPalette), kMarker);
      const Bytes target = pattern(768, 1, 0);  // 0..255: levels would differ byte by byte
      (fadeIn ? gfxFadeIn : gfxFadeOut)(c.first, c.number, target.data());

      Bytes expected(768, kMarker);
      for (int i = c.scaledBegin; i < c.scaledEnd; ++i) expected[i] = fadeIn ? target[i] : 0;
      EXPECT_EQ(Bytes(gfxPalette, gfxPalette + 768), expected);
      EXPECT_EQ(otherPortWrites, 0);
      if (c.entries == 0) {
        EXPECT_EQ(portWrites(), 0u);
        expectDac(0, {});
        continue;
      }
      ASSERT_EQ(uploads.size(), 32u);
      for (const Upload& u : uploads) {
        EXPECT_EQ(u.index, c.first & 0xFF);
        EXPECT_EQ(u.data.size(), 3u * c.entries);
      }
      const Bytes last(expected.begin() + 3 * c.first,
                       expected.begin() + 3 * c.first + 3 * c.entries);
      EXPECT_EQ(uploads.back().data, last);
      expectDac(c.first, last);
    }
  }
}

// ---- gfxCycleLeft and gfxCycleRight ----

using Cycle = void (*)(std::int16_t, std::int16_t, std::uint8_t*);

struct CycleCase {
  const char* what;
  Cycle cycle;
  std::int16_t first, number;
  std::vector<std::pair<int, int>> moved;  // (entry, the former entry it now holds)
};

TEST_F(Palette, CyclesRotateTheRunAndShowAllEntries) {
  std::vector<std::pair<int, int>> wholeLeft;
  for (int k = 0; k < 256; ++k) wholeLeft.push_back({k, (k + 1) % 256});
  const CycleCase kCases[] = {
      {"left (10, 2)", gfxCycleLeft, 10, 2, {{10, 11}, {11, 12}, {12, 10}}},
      {"right (10, 2)", gfxCycleRight, 10, 2, {{10, 12}, {11, 10}, {12, 11}}},
      {"left (5, 0): one entry", gfxCycleLeft, 5, 0, {}},
      {"right (5, 0)", gfxCycleRight, 5, 0, {}},
      {"left (254, 1): the top pair", gfxCycleLeft, 254, 1, {{254, 255}, {255, 254}}},
      {"left (0, 255): the whole palette, entry 255 shown", gfxCycleLeft, 0, 255, wholeLeft},
  };
  for (const CycleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const Bytes original = pattern(768, 1, 0);
    Bytes palette = original;
    c.cycle(c.first, c.number, palette.data());

    Bytes expected = original;
    for (const auto& [to, from] : c.moved) {
      std::copy_n(&original[3 * from], 3, &expected[3 * to]);
    }
    EXPECT_EQ(palette, expected);
    expectWholeUpload(palette);
  }
}

TEST_F(Palette, CyclesOutsideThePaletteDoNothing) {
  constexpr std::pair<std::int16_t, std::int16_t> kCases[] = {
      {-1, 2}, {2, -1}, {0, 256}, {200, 56}, {255, 1}, {256, 0}, {-32768, 32767}, {32767, 32767},
  };
  for (const Cycle cycle : {gfxCycleLeft, gfxCycleRight}) {
    for (const auto& [first, number] : kCases) {
      SCOPED_TRACE(testing::Message() << "(" << first << ", " << number << ")");
      SetUp();
      const Bytes original = pattern(768);
      Bytes palette = original;
      cycle(first, number, palette.data());
      EXPECT_EQ(palette, original);
      EXPECT_EQ(portWrites(), 0u);
    }
  }
}

TEST_F(Palette, CyclesUndoEachOtherAndComeBackAfterAFullTurn) {
  const Bytes original = pattern(768);
  for (const auto& [first, number] :
       {std::pair<std::int16_t, std::int16_t>{10, 2}, {0, 255}, {37, 100}, {255, 0}}) {
    Bytes palette = original;
    gfxCycleLeft(first, number, palette.data());
    gfxCycleRight(first, number, palette.data());
    EXPECT_EQ(palette, original) << "left then right (" << first << ", " << number << ")";
    gfxCycleRight(first, number, palette.data());
    gfxCycleLeft(first, number, palette.data());
    EXPECT_EQ(palette, original) << "right then left (" << first << ", " << number << ")";
  }

  Bytes palette = original;
  for (int n = 1; n <= 256; ++n) {
    gfxCycleLeft(0, 255, palette.data());
    if (n < 256) {
      ASSERT_NE(palette, original) << "back after only " << n << " steps";
    }
  }
  EXPECT_EQ(palette, original);
}

}  // namespace
