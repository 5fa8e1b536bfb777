// What the tools beside the program print as a person expects of a command:
// a usage error as one line naming what was wrong and one saying where to
// read more (status 2), --help and --version on standard output, and output
// names checked for the kind of file they promise.
#pragma once

#include <string>
#include <string_view>

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for more information." on
// standard error; returns 2, the status of a usage error.
int toolUsageError(const char* program, const std::string& message);

// `text` on standard output: 0, or 1 with a line saying why when it cannot be
// written (a closed or full standard output is a failed run).
int toolPrint(const char* program, const std::string& text);

// Whether `name` ends in `ending` (".png"), in any case.
bool nameHasEnding(std::string_view name, std::string_view ending);
