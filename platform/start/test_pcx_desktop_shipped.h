// The picture shipped with the programs, shown where a folder has no
// test.pcx of its own, and what a person is told when there is none to show.
#pragma once

#include <string>

// The shipped picture for the running program: PREFIX's
// share/rotozoom/test.pcx for a program in PREFIX/bin, wherever PREFIX was
// moved to; the source tree's for a program in the build tree it was built
// in; for a program built against the installed package, the package's,
// wherever it is now; else the one where this build installs. Empty when
// none exists.
std::string testPcxShipped();

// The line, without the program's name in front, after the program's own
// message that there is no test.pcx where it runs: --picture FILE, and the
// shipped picture (`shipped`, when not empty) as one to try; in a build that
// converts no pictures, a folder with a test.pcx instead.
std::string testPcxMissingHint(const std::string& shipped, bool picturesConverted);
