// Whether the program opened the test.pcx offered to it: a program that shows
// no picture never does, and a --picture it was given then went unused.
#pragma once

// Starts watching `path`, a file already written, for the program's opens.
// False where the system cannot watch it: nothing is then known.
bool testPcxWatchOpens(const char* path);

// Whether the file watched has been opened since the watch began.
enum class TestPcxOpened { Yes, No, Unknown };
TestPcxOpened testPcxOpenedSinceWatch();
