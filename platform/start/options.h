// The machine's settings, taken from the command line.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/hosts.h"
#include "picture/picture.h"

enum class Display { Auto, Window, Terminal, None };

struct Options {
  Display display = Display::Auto;
  Monitor monitor = Monitor::Vga;
  // the window's first size: a 320 * scale pixel wide frame; the terminal's largest
  int scale = 3;
  TerminalPicture terminal = TerminalPicture::Auto;  // --terminal
  bool fullscreen = false;
  // --whole-pixels: never a fractional scale where a whole one fits
  bool wholePixels = false;
  int fps = 70;           // 0: as fast as the machine goes
  bool fpsGiven = false;  // --fps named: a headless run with --frames is held to it
  std::string record;     // empty: no recording
  long frames = -1;       // negative: a person at the keyboard
  // --fps display: the machine runs at the rate the host reports for its display.
  bool fpsFromDisplay = false;
  std::string picture;  // empty: the program's own test.pcx
  PictureFit fit = PictureFit::Cover;
  std::string saveFolder;  // where F12 saves the screen; empty: the current folder
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

// Where the command line comes from: a desktop's, or the web page's address
// (?monitor=4:3 as --monitor=4:3). The page records no files and has no
// displays, window scales or terminals to choose, and a page cannot go full
// screen by itself: --record, --display, --scale, --terminal and
// --fullscreen are refused there, saying so.
enum class OptionsFor { Desktop, Page };

ParsedOptions parseOptions(int argc, const char* const* argv,
                           OptionsFor where = OptionsFor::Desktop);
// What is wrong with one word of a command line taken on its own
// (--fps=fast, --colour), in parseOptions's words; empty where nothing is.
// The checks of one option against another are left to parseOptions.
std::string optionProblem(std::string_view word, OptionsFor where);

// What the hosts are told of the command line.
HostSettings hostSettingsFor(const Options& options);
// What the converter is told of it, for a picture made into test.pcx.
PictureSettings pictureSettingsFor(const Options& options);

// The usage, for `program` as it was started (rotozoom, palette_show, ...):
// the demonstration's own wording only for the demonstration.
std::string usageText(const std::string& program = "rotozoom");
// The web page's usage: its options as its address takes them (?help).
std::string pageUsageText();
// `program` and its version; a program of one's own names the machine's beside its name.
std::string versionText(const std::string& program = "rotozoom");

// Every long option, from the table the parser and the usage are made of.
std::vector<std::string_view> optionNames();

// The one of `names` that a mistyped `given` is close to, for "did you mean";
// empty when none is close, or two are equally close.
std::string closestName(std::string_view given, std::span<const std::string_view> names);

// A long option written with its value, `--name=value`: true, `arg` then the
// name and `value` the value; anything else is left as it is (false).
bool splitOptionValue(std::string_view& arg, std::string_view& value);
