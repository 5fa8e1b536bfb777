// The command line as power-on reads it in every build.
#include "start/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/quoted_name.h"
#include "machine/machine.h"

namespace {

// --help and --version: a text that cannot be written (standard output
// closed, a full disk) is a failed run, so that a script does not take
// nothing for the answer.
[[noreturn]] void printAndExit(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0)
    powerOnFailed(1, std::string("cannot write to standard output: ") + std::strerror(errno));
  std::exit(0);
}

}  // namespace

void powerOnFailed(int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", machineProgramName(), message.c_str());
  std::exit(status);
}

void powerOnSayPictureUnused(const std::string& picture) {
  const std::string named =
      picture == "-" ? std::string("- (standard input)") : quotedName(picture);
  std::fprintf(stderr, "%s: --picture %s was not used: this program opens no picture\n",
               machineProgramName(), named.c_str());
}

Options readCommandLine(int argc, char** argv, OptionsFor where) {
  machineSetProgramName(argc > 0 ? argv[0] : nullptr);
  const ParsedOptions parsed = parseOptions(argc, argv, where);
  if (!parsed.error.empty()) {
    if (where == OptionsFor::Page)
      std::fprintf(stderr, "%s: %s\nTry ?help in the address for the page's options.\n",
                   machineProgramName(), parsed.error.c_str());
    else
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", machineProgramName(),
                   parsed.error.c_str(), machineProgramName());
    std::exit(2);
  }
  const Options& o = parsed.options;
  if (o.help)
    printAndExit(
        (where == OptionsFor::Page ? pageUsageText() : usageText(machineProgramName())).c_str());
  if (o.version) printAndExit(versionText(machineProgramName()).c_str());
  return o;
}
