// --record's names: which kind of recording, and the frame names of a pattern.
#include "record/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/quoted_name.h"

namespace {

// Sorts a recording target by its name, falling back on what exists at that path, and builds the
// names of numbered frames. One parser serves both ends: recordKindOf uses it to take or refuse a
// pattern, and recordFrameName parses the same text again for each frame, so no state is kept
// between calls. Its result is the text on either side of the number, with %% already reduced to
// one percent sign, and the number's least width and fill.
struct Pattern {
  std::string prefix, suffix;
  int width = 0;
  bool zeros = false;
};

// Where the file name begins: after the last slash.
std::size_t fileNameStart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Splits a name whose file name holds one number pattern; false if it holds
// none, several, or any other conversion.
bool splitPattern(const std::string& path, Pattern& out) {
  const std::size_t start = fileNameStart(path);
  std::string text = path.substr(0, start);
  bool found = false;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (path[i] != '%') {
      text += path[i];
      continue;
    }
    // Tested before the check for a second number, so %% may also follow the number, as in
    // "%d%%.png".
    if (i + 1 < path.size() && path[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    if (found) return false;
    std::size_t j = i + 1;
    Pattern p;
    if (j < path.size() && path[j] == '0') {
      p.zeros = true;
      ++j;
    }
    // The bound keeps the width from overflowing: "%9999d" stops at 999 with a digit left over,
    // which the next test refuses.
    while (j < path.size() && path[j] >= '0' && path[j] <= '9' && p.width < 100)
      p.width = p.width * 10 + (path[j++] - '0');
    if (j >= path.size() || path[j] != 'd' || p.width > 32) return false;
    out.prefix = text;
    out.width = p.width;
    out.zeros = p.zeros;
    // From here the text gathers the suffix: "a%04d.png" gives prefix "a", width 4 with zeros, and
    // suffix ".png".
    text.clear();
    found = true;
    i = j;
  }
  out.suffix = text;
  return found;
}

// Only the path's letters are lowered, so "RUN.GIF" matches but `ending` must be given in lower
// case.
bool endsWith(const std::string& path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string recordShownName(const std::string& path) {
  return path == "/dev/stdout" ? "standard output" : quotedName(path);
}

int recordDescriptorOf(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  constexpr std::string_view kFd = "/dev/fd/";
  // At most nine digits, so the number fits an int; a bare "/dev/fd/" names no descriptor.
  if (!path.starts_with(kFd) || path.size() == kFd.size() || path.size() > kFd.size() + 9)
    return -1;
  int fd = 0;
  for (std::size_t i = kFd.size(); i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return -1;
    fd = fd * 10 + (path[i] - '0');
  }
  return fd;
}

RecordKind recordKindOf(const std::string& path, std::string& why) {
  static constexpr struct {
    std::string_view extension;
    RecordKind kind;
  } kFiles[] = {{".gif", RecordKind::Gif}, {".webp", RecordKind::Webp}, {".mp4", RecordKind::Mp4}};
  for (const auto& file : kFiles) {
    if (!endsWith(path, file.extension)) continue;
    // Even %% is refused here, while a '%' in a folder's name passes.
    if (path.find('%', fileNameStart(path)) != std::string::npos) {
      why = "--record: a " + std::string(file.extension) + " name takes no number pattern";
      return RecordKind::Refused;
    }
    return file.kind;
  }
  Pattern p;
  if (splitPattern(path, p)) {
    if (!endsWith(p.suffix, ".png")) {
      why =
          "--record: frames are written as PNG files: end the name in .png, as in "
          "frames/%04d.png";
      return RecordKind::Refused;
    }
    return RecordKind::PngFrames;
  }
  // A '%' that makes no pattern is a mistake, not a still's name.
  if (endsWith(path, ".png") && path.find('%', fileNameStart(path)) == std::string::npos)
    return RecordKind::PngStill;
  struct stat st;
  // Descriptor names are taken without looking at what they lead to; any other name must already
  // exist as a FIFO or character device.
  if (recordDescriptorOf(path) >= 0 ||
      (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))))
    return RecordKind::GifStream;
  why =
      "--record takes a .gif, .webp, .mp4 or .png file, a name with one number pattern such as "
      "frames/%04d.png, or a FIFO or device such as - (standard output)";
  return RecordKind::Refused;
}

bool recordTargetValid(const std::string& path, std::string& why) {
  return recordKindOf(path, why) != RecordKind::Refused;
}

// The width is a minimum: under "f%04d.png" frame 7 is "f0007.png" and frame 12345 is
// "f12345.png".
std::string recordFrameName(const std::string& pattern, long index) {
  Pattern p;
  splitPattern(pattern, p);
  std::string digits = std::to_string(index);
  if (static_cast<int>(digits.size()) < p.width)
    digits.insert(0, p.width - digits.size(), p.zeros ? '0' : ' ');
  return p.prefix + digits + p.suffix;
}

std::string recordFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool recordNameCanBeMade(const std::string& path, std::string& error) {
  // O_EXCL makes the open fail on an existing name, so the unlink below only removes a file this
  // call created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    // There already: a file is replaced, but a folder of that name never is.
    struct stat st;
    // A link that leads nowhere also gives EEXIST; stat then fails and the name is accepted.
    if (errno == EEXIST && (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return true;
    error = quotedName(path) + ": " + std::strerror(errno == EEXIST ? EISDIR : errno);
    return false;
  }
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}
