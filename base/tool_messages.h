// What the tools beside the program do as a person expects of a command:
// --help, -h and --version; `--` before a name that starts with a dash; a
// usage error as one line naming what was wrong and one saying where to read
// more (status 2); output names checked for the kind of file they promise,
// `-` for standard output but never a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for more information." on
// standard error; returns 2, the status of a usage error.
int toolUsageError(const char* program, const std::string& message);

// `text` on standard output: 0, or 1 with a line saying why when it cannot be
// written (a closed or full standard output is a failed run).
int toolPrint(const char* program, const std::string& text);

// The command line of a tool whose only options are --help (-h), --version
// and `--`: its operands, at most `most` of them (a number such as -5 is one).
// False where the run ends here, with the status to end with: a text
// printed, or a usage error said (an unknown option, named; one more operand
// than `most`, named).
bool toolOperands(const char* program, int argc, const char* const* argv, const char* usage,
                  const char* version, std::size_t most, std::vector<std::string>& operands,
                  int& status);

// Whether `name` ends in `ending` (".png"), in any case.
bool nameHasEnding(std::string_view name, std::string_view ending);

// Why `output` will not do for a file ending in `ending` (".pcx"), or empty:
// "the output's name must end in .pcx, not ..."; for `-`, standard output
// that is closed or a terminal.
std::string toolOutputRefusal(const std::string& output, std::string_view ending);

// Writes `bytes`, a whole PCX file, to `output` (`-`: standard output; a
// file is replaced only once the new one is whole): 0, or 1 with a line
// saying why.
int toolWritePcx(const char* program, const std::string& output,
                 const std::vector<std::uint8_t>& bytes);
