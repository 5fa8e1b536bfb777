// A recording that is written beside its target and takes its place only when
// complete, so a run that fails leaves what was there before. For writers
// that finish their file at the end (a length in the header, an index moved
// to the front), which a FIFO or a device cannot take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "record/output.h"
#include "record/scratch.h"

class ReplacedFile : public RecordOutput {
 public:
  ~ReplacedFile() override;  // without commit() the file beside is removed

  // Makes the file beside `path` in its folder (through a link, beside the
  // file the link leads to), with the old file's permissions or the usual
  // ones for a new file; a fatal signal removes it (scratch.h). False with a
  // reason naming `path`: a folder missing or closed, a name the file system
  // refuses, a folder, FIFO or device.
  bool open(const std::string& path, const char* kind, std::string& error);

  bool append(const void* data, std::size_t size) override;
  bool patch(std::uint64_t offset, const void* data, std::size_t size) override;
  // Fails when the file beside was removed since (its folder with it?).
  bool stillThere();

  // Flushed to the disk and renamed over the target.
  bool commit();
  void discard();

  // The file beside, by a name that reaches it from the current folder.
  const std::string& scratchPath() const { return scratch_.path; }
  // "PATH: reason" for the first failure, empty while there is none.
  const std::string& error() const { return error_; }
  bool fail(const std::string& why);

 private:
  std::string path_, final_, error_;
  ScratchFile scratch_;  // made and removed as the GIF's, a fatal signal included
  int fd_ = -1;
};
