// The file a GIF is written into beside its target until it is complete and
// takes the target's place. Its name, .rotozoom-PID-XXXXXX, says which run
// made it, and that run holds a lock on it while it lives: a later recording
// into the same folder clears what a run that was killed left behind, and
// never a live run's file.
#pragma once

#include <string>

struct ScratchFile {
  std::string path;  // as messages name it: the target's folder as given, and the name
  std::string name;  // the file name alone
  int folder = -1;   // the folder, open: the file stays reachable if the program changes folder
  int slot = -1;     // its place in the list a fatal signal clears
};

// Makes the file in `folder` (empty for the current folder, else ending in
// '/'), first removing the ones there of runs that are gone, and puts it on
// the list a fatal signal clears. Returns its descriptor, open for writing,
// or -1 with a reason.
int scratchCreate(const std::string& folder, ScratchFile& file, std::string& error);

// Renames the file to `target`; it is then off the list. False with errno set.
bool scratchPlace(ScratchFile& file, const std::string& target);

// Removes the file (its descriptor closed before). False, with a reason
// naming it, when it could not be removed: then it is left behind.
bool scratchRemove(ScratchFile& file, std::string& why);

// Removes every file on the list, naming on standard error any that cannot
// be removed. Async-signal-safe: for the handler of the signals that end the
// process, which power-on registers.
void scratchRemoveAllFromSignal();
