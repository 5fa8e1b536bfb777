// Any common picture file to the 320 x 200, 256-colour PCX file that the
// program reads: the same conversion as rotozoom --picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/quoted_name.h"
#include "base/standard_input.h"
#include "base/tool_messages.h"
#include "picture/picture.h"
#include "start/options.h"

namespace {

// The option names and values listed here are spelled out again in main's comparisons, so a new
// one has to be added in both places.
constexpr const char* kUsage =
    "usage: pcxconvert [--fit cover|contain] [--monitor vga|4:3|square] [--] INPUT OUTPUT.pcx\n"
    "\n"
    "Converts a PNG, JPEG, GIF, BMP, TGA, PCX or WebP picture of up to 64 million\n"
    "pixels to the 320 x 200, 256-colour PCX file that rotozoom shows; other\n"
    "formats are refused. A 320 x 200 PCX that rotozoom reads as it is stays so.\n"
    "OUTPUT must end in .pcx (in any case); an existing file of that name is\n"
    "replaced. INPUT - reads standard input, OUTPUT - writes standard output.\n"
    "\n"
    "  --fit cover      fill the screen, cropping the longer side about the centre (default)\n"
    "  --fit contain    the whole picture, with black bars\n"
    "  --monitor KIND   the shape of the screen to fill, as rotozoom's --monitor:\n"
    "                   vga (default: square pixels, 16:10), 4:3 or square\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "  --               what follows is a file name, even when it starts with -\n"
    "\n"
    "A picture of 255 colours and black, or fewer, keeps them, unless the DAC\n"
    "shows two of them as one (a fine gradient); any other gets 256 colours of\n"
    "its own, gently Floyd-Steinberg dithered. Entry 0 is black, but in a PCX\n"
    "kept as it is.\n";

// Only the spelling hint for an unknown option reads this list; main compares the names itself, so
// an option missing here still works but is not suggested.
constexpr std::string_view kOptions[] = {"--fit", "--monitor", "--help", "--version"};

constexpr const char* kProgram = "pcxconvert";
// More than any picture of the largest size the converter takes.
constexpr std::uint64_t kInputLimit = std::uint64_t{1} << 30;

int usageError(const std::string& message) {
  return toolUsageError(kProgram, message);
}

// The error_code overload reports a failed look-up instead of throwing, so a name that cannot be
// examined merely loses the hint in the error message.
bool fileExists(const char* name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

}  // namespace

// Arguments are parsed in full and the output name is checked before any input is read. Usage
// errors return through usageError; failures to read or convert return 1.
int main(int argc, char** argv) {
  PictureSettings settings;
  std::string files[2];
  int fileCount = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone - counts as a file, since it stands for a standard stream. Files and options may come
    // in any order until --.
    if (optionsEnded || !arg.starts_with("-") || arg == "-") {
      // Tested before the store, so a third name never lands beyond files[1].
      if (fileCount == 2)
        return usageError("one input and one output, not " + quotedName(arg) + " too");
      files[fileCount++] = arg;
      continue;
    }
    std::string_view value;
    // The comparisons below need arg to be the bare option name from here on, with any attached
    // value in value.
    const bool hasValue = splitOptionValue(arg, value);
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      if (hasValue) return usageError(std::string(arg) + " takes no value");
      return toolPrint(kProgram, arg == "--version" ? "pcxconvert " ROTOZOOM_VERSION "\n" : kUsage);
    }
    if (arg == "--fit" || arg == "--monitor") {
      if (!hasValue && i + 1 >= argc) return usageError(std::string(arg) + " needs a value");
      // The next argument is taken whatever it looks like, and the loop then skips it: "--fit
      // --monitor" complains that --fit does not take '--monitor'. A repeated option overwrites
      // the earlier setting.
      if (!hasValue) value = argv[++i];
      if (arg == "--fit" && value == "cover")
        settings.fit = PictureFit::Cover;
      else if (arg == "--fit" && value == "contain")
        settings.fit = PictureFit::Contain;
      else if (arg == "--monitor" && value == "vga")
        settings.monitor = Monitor::Vga;
      else if (arg == "--monitor" && value == "4:3")
        settings.monitor = Monitor::Fill43;
      else if (arg == "--monitor" && value == "square")
        settings.monitor = Monitor::Square;
      else if (arg == "--fit")
        return usageError("--fit takes cover or contain, not '" + escapedForTerminal(value) + "'");
      else
        return usageError("--monitor takes vga, 4:3 or square, not '" + escapedForTerminal(value) +
                          "'");
      continue;
    }
    const std::string guess = closestName(arg, kOptions);
    return usageError(
        "unknown option '" + escapedForTerminal(arg) + "'" +
        (guess.empty() ? "" : "; did you mean '" + guess + "'?") +
        (fileExists(argv[i]) ? " (for the file of that name, put -- before it)" : ""));
  }
  if (fileCount != 2) return usageError("one input and one output");
  if (const std::string refusal = toolOutputRefusal(files[1], ".pcx"); !refusal.empty())
    return usageError(refusal);

  ScreenPicture picture;
  std::string error;
  StandardInputFile standardInput;
  // Only the text is compared, so - means standard input even after --; a file of that name needs
  // a path such as ./-.
  const bool fromStandardInput = files[0] == "-";
  const std::string inputName = fromStandardInput ? "standard input" : quotedName(files[0]);
  if (fromStandardInput && !standardInput.read(kInputLimit, error)) {
    std::fprintf(stderr, "pcxconvert: %s\n", error.c_str());
    return 1;
  }
  if (!pictureFromFile(fromStandardInput ? standardInput.path() : files[0], settings, picture,
                       error)) {
    std::fprintf(stderr, "pcxconvert: %s: %s\n", inputName.c_str(), error.c_str());
    return 1;
  }
  // Writing comes last, so an input that fails to load ends the program before the output is
  // written.
  return toolWritePcx(kProgram, files[1], pictureToPcx(picture));
}
