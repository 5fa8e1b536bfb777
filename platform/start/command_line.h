// The first half of power-on, the same in every build: the program's name,
// its command line read, --help and --version answered, a bad command line
// refused. What comes after (the host, the recorder, the picture) is each
// build's own.
#pragma once

#include <string>

#include "start/options.h"

// The settings of a run that is to go ahead. Ends the process here for --help
// and --version (0, or 1 when the text cannot be written) and for a bad
// command line (2, with the reason and a pointer to --help on standard
// error). `where` as parseOptions takes it; the page's --help is its own.
Options readCommandLine(int argc, char** argv, OptionsFor where);

// Ends power-on with `status`, saying why on standard error under the
// program's name.
[[noreturn]] void powerOnFailed(int status, const std::string& message);

// Says on standard error, under the program's name, that the --picture given
// as `picture` ("-": standard input) went unused: the program never opened
// its test.pcx. The run goes on to its own end and status.
void powerOnSayPictureUnused(const std::string& picture);
