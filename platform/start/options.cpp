// The command line read into the machine's settings, with --help's text and a
// message for each mistake.
#include "start/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "base/quoted_name.h"
#include "record/recorder.h"

namespace {

// Digits only, any number of them (leading zeros too), their value within
// [low, high].
bool parseNumber(std::string_view text, long low, long high, long& out) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || value < low || value > high) return false;
  out = value;
  return true;
}

// A word of the command line in a message, escaped so that it cannot act on the terminal.
std::string shown(std::string_view word) {
  std::string out(1, '\'');
  out += escapedForTerminal(word);
  return out += '\'';
}

// Options that are on by being named and take no value.
struct Flag {
  std::string_view name;
  bool Options::*on;
};
constexpr Flag kFlags[] = {
    {"--help", &Options::help},
    {"-h", &Options::help},
    {"--version", &Options::version},
    {"--fullscreen", &Options::fullscreen},
    {"--whole-pixels", &Options::wholePixels},
};

// Every long option, for the guess at a mistyped one.
constexpr std::string_view kLongOptions[] = {
    "--display", "--monitor", "--scale", "--fullscreen", "--fps",     "--record",
    "--frames",  "--picture", "--fit",   "--help",       "--version", "--whole-pixels",
};

// The desktop's options that the web page has no use for: it writes no
// files, and the page itself is its display, at the size of its stage.
constexpr std::string_view kNotInThePage[] = {"--record", "--display", "--scale", "--terminal"};

// Edits that turn `a` into `b`: a character put in, taken out or changed, or
// two neighbours swapped (the commonest slip of the fingers), each one edit.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The demonstration's own wording (its picture, its hold) is for it alone; a
// program of one's own on the machine is spoken of by its name.
bool isTheDemonstration(const std::string& program) {
  return program == "rotozoom";
}

}  // namespace

std::string usageText(const std::string& program) {
  const std::string indent(program.size(), ' ');
  const bool demonstration = isTheDemonstration(program);
  const std::string what =
      demonstration ? "Shows test.pcx from the current folder; a key starts the animation, the\n"
                      "next key ends it.\n"
                    : "Runs " + program +
                          " on the emulated PC; the options say how the machine\n"
                          "shows, paces and records it.\n";
  // A scripted key answers each wait at once, and the recording holds the
  // wait 2 s: in the demonstration that wait is the picture's.
  const std::string scriptedWaits =
      demonstration ? "(its recording shows the picture 2 s, the last frame one frame)\n"
                    : "(its recording holds each wait for a key 2 s, the last\n"
                      "                   frame one frame)\n";
  return "usage: " + program + " [--display window|terminal|none] [--monitor vga|4:3|square]\n" +
         "       " + indent + " [--terminal auto|kitty|sixel|iterm|cells]\n" + "       " + indent +
         " [--scale N] [--fullscreen] [--whole-pixels] [--fps N|display]\n" + "       " + indent +
         " [--record PATH] [--frames N]\n" + "       " + indent +
         " [--picture FILE [--fit cover|contain]] [--help] [--version]\n" + "\n" + what +
         "\n"
         "  --display KIND   window (default where there is a display), terminal\n"
         "                   (default otherwise), or none (no picture and no\n"
         "                   keyboard: ends with --frames or a signal)\n"
         "  --terminal KIND  how the terminal shows the picture (implies --display\n"
         "                   terminal): auto (default: asks the terminal), kitty\n"
         "                   (kitty's graphics), sixel, iterm (iTerm2's inline\n"
         "                   images), or cells: coloured characters, 24-bit where\n"
         "                   COLORTERM is truecolor or 24bit or the terminal is\n"
         "                   named (--display terminal, --terminal), else 256\n"
         "                   colours, dithered\n"
         "  --monitor KIND   vga: as a VGA monitor shows the sync code (default);\n"
         "                   4:3: always fill a 4:3 frame; square: square pixels\n"
         "  --scale N        first window size: a frame 320 * N pixels wide (1-16,\n"
         "                   default 3); in a terminal that shows pixels, the largest\n"
         "                   whole scale that fits, at most N\n"
         "  --fullscreen     start in full screen (F11 or Alt+Enter toggles it)\n"
         "  --whole-pixels   each picture pixel a whole number of window pixels\n"
         "                   wherever one fits, with black borders around (default:\n"
         "                   whole where that fills 90 % of the window's width or\n"
         "                   height, whichever limits the picture, else filling it,\n"
         "                   each pixel its exact share, the edges between pixels\n"
         "                   blended over one window pixel)\n"
         "  --fps N          frames per second of the emulated machine (default 70;\n"
         "                   0: as fast as it goes; display: the window's display\n"
         "                   refresh rate, each frame shown once, the animation that\n"
         "                   much slower or faster; 70 where the rate is unknown)\n"
         "  --record PATH    every frame shown to PATH, at the machine's speed (70\n"
         "                   frames a second with --fps 0), a wait for a key as long\n"
         "                   as it lasted: run.gif plays anywhere (every other frame\n"
         "                   above 50 a second); run.webp is exact and small, every\n"
         "                   frame, for browsers; run.mp4 (H.264, scaled by 2, in the\n"
         "                   monitor's aspect) for chat apps, video sites and phones;\n"
         "                   or PNG files named by a number pattern such as\n"
         "                   frames/%04d.png (in the file name only, ending in .png).\n"
         "                   /dev/stdout, /dev/fd/N, a FIFO or a device gets the GIF\n"
         "                   as a stream\n"
         "  --frames N       no person at the keyboard: start at once, show N frames, end\n"
         "                   " +
         scriptedWaits +
         "  --picture FILE   show FILE instead (PNG, JPEG, GIF, BMP, TGA, PCX or WebP, up\n"
         "                   to 64 million pixels; other formats are refused): converted\n"
         "                   to 320 x 200 in 256 colours and given to the program as its\n"
         "                   test.pcx (a 320 x 200 PCX that it reads as it is, unchanged).\n"
         "                   It fills the screen as the monitor shows it, the longer\n"
         "                   side cropped about the centre\n"
         "  --fit contain    with --picture: the whole picture, with black bars\n"
         "                   (--fit cover: fill the screen, the default)\n"
         "  --help           this text\n"
         "  --version        the version\n"
         "\n"
         "Keys in the window: F11 or Alt+Enter full screen, F12 saves the screen as\n" +
         program +
         "-NNNN.png. Closing the window, Ctrl-C or SIGTERM end the run.\n"
         "In the terminal Ctrl-Z suspends the run (fg resumes it).\n"
         "\n"
         "Exit status: 0 after a run ended by a key or --frames, 1 when the program\n"
         "fails or a recording cannot be written, 2 for a bad command line. After\n"
         "SIGINT, SIGTERM or SIGHUP the recording is completed and the run then ends\n"
         "by that signal (130, 143, 129 in a shell), so a script stops there.\n";
}

std::string pageUsageText() {
  return "usage: the page's address, with any of\n"
         "       ?monitor=vga|4:3|square  ?whole-pixels  ?fps=N|display  ?frames=N\n"
         "       ?picture=ADDRESS  ?fit=cover|contain  ?embed=1  ?help  ?version\n"
         "       joined by & (index.html?monitor=4:3&fps=35)\n"
         "\n"
         "Shows the shipped picture; a key, a click or a tap starts the animation,\n"
         "the next ends it. A picture dropped on the page or chosen with\n"
         "\"Picture...\" is shown instead.\n"
         "\n"
         "  ?monitor=KIND     vga: as a VGA monitor shows the sync code (default);\n"
         "                    4:3: always fill a 4:3 frame; square: square pixels\n"
         "  ?whole-pixels     each picture pixel a whole number of screen pixels\n"
         "                    wherever one fits, with black borders around (default:\n"
         "                    whole where that fills 90 % of the stage's width or\n"
         "                    height, else filling it, each pixel its exact share)\n"
         "  ?fps=N            frames per second of the emulated machine (default 70;\n"
         "                    0: as fast as it goes; display: the display's refresh\n"
         "                    rate, each frame shown once, the animation that much\n"
         "                    slower or faster)\n"
         "  ?frames=N         no person at the keyboard: start at once, show N\n"
         "                    frames, end\n"
         "  ?picture=ADDRESS  show the picture at ADDRESS, on this page's own site,\n"
         "                    instead (JPEG, PNG, WebP, GIF, AVIF, BMP or PCX):\n"
         "                    converted to 320 x 200 in 256 colours, filling the\n"
         "                    screen as the monitor shows it, the longer side\n"
         "                    cropped about the centre\n"
         "  ?fit=contain      with a picture of your own: the whole picture, with\n"
         "                    black bars (?fit=cover: fill the screen, the default)\n"
         "  ?embed=1          the screen alone, for a frame in another page\n"
         "  ?help             this text\n"
         "  ?version          the version\n"
         "\n"
         "Keys: F11 full screen, F12 saves the screen as rotozoom-NNNN.png.\n"
         "\n"
         "Exit status: 0 after a run ended by a key or ?frames, 1 when the picture\n"
         "cannot be shown, 2 for an option the page does not take.\n";
}

std::string closestName(std::string_view given, std::span<const std::string_view> names) {
  std::string_view best;
  std::size_t bestDistance = std::string_view::npos;
  bool tie = false;
  for (const std::string_view name : names) {
    const std::size_t distance = editDistance(given, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      tie = false;
    } else if (distance == bestDistance) {
      tie = true;
    }
  }
  // Two edits in a name of a few letters could make it any other name.
  const std::size_t letters = best.size() - std::min(best.find_first_not_of('-'), best.size());
  const std::size_t near = letters <= 4 ? 1 : 2;
  if (best.empty() || tie || bestDistance == 0 || bestDistance > near) return {};
  return std::string(best);
}

HostSettings hostSettingsFor(const Options& o) {
  HostSettings s;
  s.monitor = o.monitor;
  s.scale = o.scale;
  s.fullscreen = o.fullscreen;
  s.scaling = o.wholePixels ? MonitorScaling::Whole : MonitorScaling::Sharp;
  s.saveFolder = o.saveFolder;
  s.trueColour = o.display == Display::Terminal;  // asked for by name
  s.terminalPicture = o.terminal;
  return s;
}

std::string versionText(const std::string& program) {
  if (isTheDemonstration(program)) return program + " " ROTOZOOM_VERSION "\n";
  return program + " (on rotozoom " ROTOZOOM_VERSION ")\n";
}

ParsedOptions parseOptions(int argc, const char* const* argv, OptionsFor where) {
  ParsedOptions result;
  Options& o = result.options;
  bool fitGiven = false, terminalGiven = false;
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    auto takesValue = [&](std::string_view name) { return arg == name; };
    auto needValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };

    // The page says which of the desktop's options it does not take, rather than
    // let one go without effect.
    if (where == OptionsFor::Page && std::find(std::begin(kNotInThePage), std::end(kNotInThePage),
                                               arg) != std::end(kNotInThePage))
      return fail(std::string(arg) + " is not available in the web page");
    const auto f = std::find_if(std::begin(kFlags), std::end(kFlags),
                                [&](const Flag& flag) { return flag.name == arg; });
    if (f != std::end(kFlags)) {
      if (hasValue) return fail(std::string(arg) + " takes no value");
      o.*f->on = true;
      continue;
    }
    if (takesValue("--display")) {
      if (!needValue()) return fail("--display needs a value: window, terminal or none");
      if (value == "window")
        o.display = Display::Window;
      else if (value == "terminal")
        o.display = Display::Terminal;
      else if (value == "none")
        o.display = Display::None;
      else
        return fail("--display takes window, terminal or none, not " + shown(value));
    } else if (takesValue("--terminal")) {
      if (!needValue()) return fail("--terminal needs a value: auto, kitty, sixel, iterm or cells");
      if (value == "auto")
        o.terminal = TerminalPicture::Auto;
      else if (value == "kitty")
        o.terminal = TerminalPicture::Kitty;
      else if (value == "sixel")
        o.terminal = TerminalPicture::Sixel;
      else if (value == "iterm")
        o.terminal = TerminalPicture::Iterm;
      else if (value == "cells")
        o.terminal = TerminalPicture::Cells;
      else
        return fail("--terminal takes auto, kitty, sixel, iterm or cells, not " + shown(value));
      terminalGiven = true;
    } else if (takesValue("--monitor")) {
      if (!needValue()) return fail("--monitor needs a value: vga, 4:3 or square");
      if (value == "vga")
        o.monitor = Monitor::Vga;
      else if (value == "4:3")
        o.monitor = Monitor::Fill43;
      else if (value == "square")
        o.monitor = Monitor::Square;
      else
        return fail("--monitor takes vga, 4:3 or square, not " + shown(value));
    } else if (takesValue("--scale")) {
      long n;
      if (!needValue() || !parseNumber(value, 1, 16, n))
        return fail("--scale takes a whole number from 1 to 16");
      o.scale = static_cast<int>(n);
    } else if (takesValue("--fps")) {
      long n;
      const bool given = needValue();
      if (given && value == "display") {
        o.fps = 70;
        o.fpsFromDisplay = true;
      } else if (given && parseNumber(value, 0, 100000, n)) {
        o.fps = static_cast<int>(n);
        o.fpsFromDisplay = false;
      } else {
        return fail("--fps takes a whole number from 0 to 100000 or 'display'");
      }
    } else if (takesValue("--frames")) {
      long n;
      if (!needValue() || !parseNumber(value, 0, 1000000000, n))
        return fail("--frames takes a whole number from 0 to 1000000000");
      o.frames = n;
    } else if (takesValue("--record")) {
      if (!needValue() || value.empty()) return fail("--record needs a path");
      std::string why;
      if (!recordTargetValid(std::string(value), why)) return fail(why);
      o.record = value;
    } else if (takesValue("--picture")) {
      if (!needValue() || value.empty()) return fail("--picture needs a file");
      o.picture = value;
    } else if (takesValue("--fit")) {
      if (!needValue()) return fail("--fit needs a value: cover or contain");
      if (value == "cover")
        o.fit = PictureFit::Cover;
      else if (value == "contain")
        o.fit = PictureFit::Contain;
      else
        return fail("--fit takes cover or contain, not " + shown(value));
      fitGiven = true;
    } else if (!arg.starts_with("-")) {
      return fail("unexpected argument " + shown(arg));
    } else {
      const std::string guess = closestName(arg, kLongOptions);
      return fail("unknown option " + shown(arg) +
                  (guess.empty() ? "" : "; did you mean '" + guess + "'?"));
    }
  }
  if (fitGiven && o.picture.empty()) return fail("--fit goes with --picture");
  if (terminalGiven) {
    if (o.display == Display::Window || o.display == Display::None)
      return fail("--terminal goes with --display terminal");
    o.display = Display::Terminal;
  }
  return result;
}
