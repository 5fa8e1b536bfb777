// The tools' command lines, texts and outputs.
#include "base/tool_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/pcxwrite.h"
#include "base/quoted_name.h"

namespace {

// The caller has already seen a dash in front, so only the character after it is tested: `-5` and
// `-5x` count as numbers, `-.5` and `-x` do not.
bool looksLikeNumber(std::string_view arg) {
  return arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1]));
}

}  // namespace

int toolUsageError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(),
               program);
  return 2;
}

int toolPrint(const char* program, const std::string& text) {
  // Buffered text may meet a full disk only when flushed, so fputs succeeding is not enough for a
  // 0.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

// Goes left to right and stops at the first argument that ends the run, so `--help` before a bad
// option still prints the help. `status` is set only when the result is false.
bool toolOperands(const char* program, int argc, const char* const* argv, const char* usage,
                  const char* version, std::size_t most, std::vector<std::string>& operands,
                  int& status) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      // Only the first `--` is dropped: `-- -- -x` gives the operands `--` and `-x`.
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      status = toolPrint(program, usage);
      return false;
    } else if (!optionsEnded && arg == "--version") {
      status = toolPrint(program, std::string(program) + " " + version + "\n");
      // A lone `-` is too short for this test and goes on as an operand.
      return false;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && !looksLikeNumber(arg)) {
      status = toolUsageError(program, "unknown option '" + escapedForTerminal(arg) + "'" +
                                           (::access(argv[i], F_OK) == 0
                                                ? " (for the file of that name, put -- before it)"
                                                : ""));
      return false;
    } else if (operands.size() == most) {
      // The count is compared before adding: with `most` at 1, the second operand is refused.
      status = toolUsageError(program, "too many arguments: '" + escapedForTerminal(arg) + "'");
      return false;
    } else {
      operands.emplace_back(arg);
    }
  }
  return true;
}

bool nameHasEnding(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view end = name.substr(name.size() - ending.size());
  // The casts matter for names beyond ASCII: tolower is undefined for a negative char other than
  // EOF.
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) !=
        std::tolower(static_cast<unsigned char>(ending[i])))
      return false;
  return true;
}

std::string toolOutputRefusal(const std::string& output, std::string_view ending) {
  if (output != "-" && !nameHasEnding(output, ending))
    return "the output's name must end in " + std::string(ending) + ", not " + quotedName(output);
  // Asked before isatty, which also says no for a closed descriptor and would let it pass.
  if (output == "-" && ::fcntl(STDOUT_FILENO, F_GETFD) < 0) return "standard output is closed";
  if (output == "-" && ::isatty(STDOUT_FILENO)) {
    // `ending` must hold at least its dot: substr(1) throws on an empty view.
    std::string kind(ending.substr(1));  // ".png": a PNG
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "standard output is a terminal; send the " + kind + " to a file or a pipe";
  }
  return {};
}

int toolWritePcx(const char* program, const std::string& output,
                 const std::vector<std::uint8_t>& bytes) {
  if (output == "-") {
    int why = 0;
    if (writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), why)) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(why));
    return 1;
  }
  // Cleared so that a failure that sets no errno reads as `write failed` rather than as some
  // earlier call's error.
  errno = 0;
  if (pcxWriteFile(output.c_str(), bytes)) return 0;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program, quotedName(output).c_str(),
               errno ? std::strerror(errno) : "write failed");
  return 1;
}
