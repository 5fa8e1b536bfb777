// The web module's disk: one file, test.pcx, held in memory.
//
// The program opens test.pcx as it does anywhere, through the C library; in
// the web build the library's calls for files (open, fstat, fcntl, read, seek,
// close) come here instead of to the browser runtime's file system, which the
// module then goes without (a large part of its script). Standard output and
// standard error still reach the page. Web builds only: on a desktop these
// calls are the system's.
#pragma once

#include <cstdint>
#include <vector>

// `file` is test.pcx from now on, for every open that follows.
void testPcxPageDriveInsert(std::vector<std::uint8_t> file);

// Whether the program has opened test.pcx since it was inserted.
bool testPcxPageDriveOpened();
