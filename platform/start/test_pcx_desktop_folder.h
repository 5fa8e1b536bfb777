// The private folder in which the program finds a --picture as its own
// test.pcx, the way an emulator mounts a folder of the host as a drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes a new folder in the temporary folder (TMPDIR, else /tmp), writes
// `pcx` there as test.pcx and makes it the current folder. Its removal is
// registered at once: at exit (std::exit and the return from main alike) and
// on the fatal signals, which then go on as before. False with a reason, and
// nothing left behind, when any step fails.
bool testPcxFolderEnter(const std::vector<std::uint8_t>& pcx, std::string& error);

// Removes the folder and its file, if there is one; again does nothing.
// Async-signal-safe.
void testPcxFolderRemove();

// `path` as seen from `folder` (an absolute folder): absolute paths are kept.
// A '%' in `folder` stays a character: only a --record name's last part is a pattern.
std::string testPcxPathFromFolder(const std::string& folder, const std::string& path);
