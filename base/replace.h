// Replacing a file in one step: the new bytes go to a file beside it, which
// is renamed over it only once complete, so that a failure at any point
// leaves the old file as it was. The palette save and the GIF recorder
// replace their files this way.
#pragma once

#include <string>

struct stat;

// The file that `name` stands for once symbolic links are followed, which
// need not exist yet: a dangling link names the file to create. Relative
// links count from the folder of the link. False for a loop.
bool followLinks(const std::string& name, std::string& target);

// Gives the new file `fd` that replaces the file `old` describes what it
// had, as far as the caller may: its owner and group (the group's permission
// bits fall back to the others' where the group cannot be kept) and its
// permission bits. With `old` null, a new file: 0666 less the umask, as
// creating it directly would give. False with errno where the bits cannot be set.
bool takeOverFile(int fd, const struct stat* old);

// Replacing one file, for a caller that writes it whole in one go (the palette
// save). The recorder, whose GIF grows frame by frame through a run, keeps a
// file of its own beside the target (record/scratch.h) and treats links and
// owners with the two functions above.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { discard(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing the file `path` names, with a file named `prefix`
  // followed by six random characters in its folder. Through symbolic links
  // it is the file the last link names that is replaced (created, for a
  // dangling link), and the links stay. False, with the errno in `error` and
  // nothing made, for a loop of links (ELOOP), a folder (EISDIR), anything
  // else but a regular file (kNotRegularFile, as openRegularFile says it), an
  // existing file the caller may not write (EACCES), and where the folder does
  // not let a file be made. The new file takes on the old one's owner and
  // group where the caller may set them (the group's permission bits fall
  // back to the others' where the group cannot be kept) and its permission
  // bits; a file that is new gets 0666 less the umask, as creating it directly
  // would.
  bool begin(const std::string& path, const char* prefix, int& error);

  // Where the new bytes go while the replacement is open; -1 otherwise.
  int fd() const { return fd_; }
  // The file replaced (links followed), and the one beside it being written.
  const std::string& target() const { return target_; }
  const std::string& scratch() const { return scratch_; }
  // After a begin() that failed: whether it was the folder that refused the
  // new file (the target itself was fine).
  bool folderRefused() const { return folderRefused_; }

  // Syncs the new file, so that a full disk shows here and not as a cut
  // file later, closes it and renames it over the target. A file with other
  // hard links is replaced under this name only. False with the errno in
  // `error`: then the new file is gone and the target as it was.
  bool commit(int& error);

  // Drops the new file; the target stays as it was.
  void discard();

 private:
  std::string target_, scratch_;
  int fd_ = -1;
  bool folderRefused_ = false;
};
