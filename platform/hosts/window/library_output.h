// What the libraries under SDL write on standard error while it starts a
// driver or makes or destroys a window (a Wayland probe's complaint about
// XDG_RUNTIME_DIR, a GL loader's), held back so that nothing of theirs
// reaches the screen but inside a message of ours.
#pragma once

#include <string>

// It takes two descriptors; without them, or when not `held`, it holds nothing.
class LibraryOutput {
 public:
  explicit LibraryOutput(bool held = true);
  LibraryOutput(const LibraryOutput&) = delete;
  LibraryOutput& operator=(const LibraryOutput&) = delete;
  ~LibraryOutput() { take(); }

  // Gives standard error back; what was written, its lines joined by "; ".
  std::string take();

 private:
  int saved_ = -1;
  int sink_ = -1;
};
