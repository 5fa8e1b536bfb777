// Standard input as a file, for a tool given `-` for its input: the readers
// open files by name, seek and read twice (a palette at a file's end, a
// picture's header before its pixels), which a pipe cannot do. The bytes are
// copied into a file that has no name in any folder (in memory where the
// system allows, else an unlinked temporary file), so a read-only or full
// temporary folder does not matter and nothing is left behind.
#pragma once

#include <cstdint>
#include <string>

class StandardInputFile {
 public:
  StandardInputFile() = default;
  ~StandardInputFile();
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;

  // Reads standard input to its end, at most `limit` bytes. False with a
  // reason when it cannot be read, is a terminal (a picture is not typed), or
  // holds more than `limit`.
  bool read(std::uint64_t limit, std::string& error);
  // The copy's name for the readers ("/dev/fd/N", short enough for the
  // routine set's loaders), good while this lives.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
