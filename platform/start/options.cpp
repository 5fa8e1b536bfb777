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
  // An empty value, as `--scale=` gives, has no character for the loop below to refuse, so it is
  // turned away first.
  if (text.empty()) return false;
  // from_chars would take a minus sign, and would stop at the first odd character and still report
  // success, reading "12x" as 12. Checking for digits beforehand refuses both, and means `end`
  // need not be looked at.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error is tested before the range because from_chars leaves `value` unset when the number
  // overflows a long. `out` is written on success alone, so a refused value leaves the caller's
  // variable as it was.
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

// Edits that turn `a` into `b`: a character put in, taken out or changed, or
// two neighbours swapped (the commonest slip of the fingers), each one edit.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits between the first i characters of `a` and the first j of `b`.
  // The extra row and column stand for the empty beginnings, and the answer ends up in the last
  // corner.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty beginning the one way is to take out all i characters, or in the next loop to
  // put in all j.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of three ways here: take out a[i-1], put in b[j-1], or keep the last
      // character where both agree and change it where they differ. The cells read were filled
      // earlier, since rows and columns are walked upwards.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap steps back over two characters on both sides for one edit: "--fsp" against "--fps"
      // takes d[3][3] + 1 = 1, where two changes would cost 2. The tests of i and j come first, as
      // they keep the indices i - 2 and j - 2 from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The demonstration's own wording (its picture, its hold) is for it alone; a
// program of one's own on the machine is spoken of by its name.
bool isTheDemonstration(const std::string& program) {
  // The match is exact, so the same program started under another name gets the general usage and
  // version wording.
  return program == "rotozoom";
}

// What the parse of one command line keeps besides the options themselves.
struct Seen {
  // Set when the option appears, whatever its value: `--fit cover` gives the default, so the
  // options alone could not tell it from no --fit. parseWords reads these after the last word,
  // which lets the options come in any order.
  bool fit = false, terminal = false;
};

// A choice among words: the word's value, or false.
template <typename T, std::size_t N>
bool choose(std::string_view value, const std::pair<std::string_view, T> (&words)[N], T& out) {
  // The comparison is exact, upper and lower case included. When no word matches, `out` keeps its
  // value, so an option's default survives a bad word.
  for (const auto& [word, v] : words)
    if (word == value) {
      out = v;
      return true;
    }
  return false;
}

// One option: how the synopsis and --help show it, and how its value is
// read. The usage, the suggestions for a mistyped name and (through
// tests/manual_page.sh) the manual page all come from this one table.
struct OptionSpec {
  // Compared whole with the word typed, dashes included, once any =value has been cut off.
  std::string_view name;
  // Empty for a flag, which shows as its bare name in brackets. "-" serves -h, and --fit, which
  // already appears within --picture's synopsis.
  std::string_view synopsis = {};  // in the usage's brackets after the name; "-": not there
  std::string_view entry = {};     // the name as --help's entry shows it; empty: no entry
  std::string_view help = {};      // the entry's text, its lines broken where --help breaks them
  // For another program on the machine, where the demonstration's wording is not its own.
  std::string_view helpForPrograms = {};
  // Null for a flag, which takes no value: `on` is then what it sets.
  std::string (*parse)(std::string_view value, Options& o, Seen& seen) = nullptr;
  // A member of Options to set to true. parseWords follows this pointer whenever `parse` is null,
  // so an entry must have one of the two.
  bool Options::*on = nullptr;
  // The message when the value is missing.
  std::string_view needs = {};
  // Of no use in the web page, which writes no files and is its own display
  // at the size of its stage: refused there, saying so.
  bool desktopOnly = false;
  // Why the page cannot do it, where more can be said than that.
  std::string_view notOnPage = {};
};

// Like the other parse functions of the table, this returns an empty string when the value was
// taken and the message to show when it was not. Display::Auto has no word here, so it cannot be
// asked for by name.
std::string parseDisplay(std::string_view value, Options& o, Seen&) {
  static constexpr std::pair<std::string_view, Display> kWords[] = {
      {"window", Display::Window}, {"terminal", Display::Terminal}, {"none", Display::None}};
  if (choose(value, kWords, o.display)) return {};
  return "--display takes window, terminal or none, not " + shown(value);
}

std::string parseTerminal(std::string_view value, Options& o, Seen& seen) {
  static constexpr std::pair<std::string_view, TerminalPicture> kWords[] = {
      {"auto", TerminalPicture::Auto},
      {"kitty", TerminalPicture::Kitty},
      {"sixel", TerminalPicture::Sixel},
      {"iterm", TerminalPicture::Iterm},
      {"cells", TerminalPicture::Cells}};
  // Noted for `auto` too: naming --terminal at all is what makes parseWords choose the terminal as
  // the display.
  seen.terminal = true;
  if (choose(value, kWords, o.terminal)) return {};
  return "--terminal takes auto, kitty, sixel, iterm or cells, not " + shown(value);
}

std::string parseMonitor(std::string_view value, Options& o, Seen&) {
  static constexpr std::pair<std::string_view, Monitor> kWords[] = {
      {"vga", Monitor::Vga}, {"4:3", Monitor::Fill43}, {"square", Monitor::Square}};
  if (choose(value, kWords, o.monitor)) return {};
  return "--monitor takes vga, 4:3 or square, not " + shown(value);
}

std::string parseScale(std::string_view value, Options& o, Seen&) {
  long n;
  // The range also makes the cast to int below lossless.
  if (!parseNumber(value, 1, 16, n)) return "--scale takes a whole number from 1 to 16";
  o.scale = static_cast<int>(n);
  return {};
}

std::string parseFps(std::string_view value, Options& o, Seen&) {
  long n;
  // Kept apart from the rate because 70 asked for and 70 by default are the same number, while a
  // run with --display none that --frames ends goes at full speed unless --fps was given.
  o.fpsGiven = true;
  if (value == "display") {
    // The rate to fall back on where the display's own is unknown.
    o.fps = 70;
    o.fpsFromDisplay = true;
  } else if (parseNumber(value, 0, 100000, n)) {
    o.fps = static_cast<int>(n);
    // Undoes an earlier `--fps display`, so that the last one given counts: `--fps display --fps
    // 35` ends with 35 and the flag false.
    o.fpsFromDisplay = false;
  } else {
    return "--fps takes a whole number from 0 to 100000 or 'display'";
  }
  return {};
}

std::string parseFrames(std::string_view value, Options& o, Seen&) {
  long n;
  // 0 is a valid count. The upper limit fits a long of 32 bits as well.
  if (!parseNumber(value, 0, 1000000000, n))
    return "--frames takes a whole number from 0 to 1000000000";
  o.frames = n;
  return {};
}

std::string parseRecord(std::string_view value, Options& o, Seen&) {
  // An empty path has to be refused because an empty o.record means that nothing is to be
  // recorded.
  if (value.empty()) return "--record needs a path";
  // "-" is standard output, as /dev/stdout names it.
  const std::string path = value == "-" ? "/dev/stdout" : std::string(value);
  std::string why;
  // Checked while the command line is read, so that a target of the wrong form is refused as a bad
  // command line, with status 2, before the run starts. o.record is set once the check has passed.
  if (!recordTargetValid(path, why)) return why;
  o.record = path;
  return {};
}

std::string parsePicture(std::string_view value, Options& o, Seen&) {
  // parseWords takes an empty o.picture to mean that no picture was given, so an empty name cannot
  // be let through.
  if (value.empty()) return "--picture needs a file";
  // The file is not opened here, and "-" is stored as it stands, unlike --record's, which becomes
  // a path.
  o.picture = value;
  return {};
}

std::string parseFit(std::string_view value, Options& o, Seen& seen) {
  static constexpr std::pair<std::string_view, PictureFit> kWords[] = {
      {"cover", PictureFit::Cover}, {"contain", PictureFit::Contain}};
  // Noted so that parseWords can refuse --fit where no --picture came with it.
  seen.fit = true;
  if (choose(value, kWords, o.fit)) return {};
  return "--fit takes cover or contain, not " + shown(value);
}

// In the order of the usage and of --help.
constexpr OptionSpec kOptions[] = {
    {.name = "--display",
     .synopsis = "window|terminal|none",
     .entry = "--display KIND",
     .help = "window (default where there is a display), terminal\n"
             "(default otherwise), or none (no picture and no\n"
             "keyboard: ends with --frames or a signal)",
     .parse = parseDisplay,
     .needs = "--display needs a value: window, terminal or none",
     .desktopOnly = true},
    {.name = "--terminal",
     .synopsis = "auto|kitty|sixel|iterm|cells",
     .entry = "--terminal KIND",
     .help = "how the terminal shows the picture (implies --display\n"
             "terminal): auto (default: asks the terminal), kitty\n"
             "(kitty's graphics), sixel, iterm (iTerm2's inline\n"
             "images), or cells: coloured characters, 24-bit where\n"
             "COLORTERM is truecolor or 24bit or the terminal says\n"
             "it takes 24-bit colour, else 256 colours, dithered",
     .parse = parseTerminal,
     .needs = "--terminal needs a value: auto, kitty, sixel, iterm or cells",
     .desktopOnly = true},
    {.name = "--monitor",
     .synopsis = "vga|4:3|square",
     .entry = "--monitor KIND",
     .help = "vga: as a VGA monitor shows the sync code (default);\n"
             "4:3: always fill a 4:3 frame; square: square pixels",
     .parse = parseMonitor,
     .needs = "--monitor needs a value: vga, 4:3 or square"},
    {.name = "--scale",
     .synopsis = "N",
     .entry = "--scale N",
     .help = "first window size: a frame 320 * N pixels wide (1-16,\n"
             "default 3); in a terminal that shows pixels, the largest\n"
             "whole scale that fits, at most N",
     .parse = parseScale,
     .needs = "--scale takes a whole number from 1 to 16",
     .desktopOnly = true},
    {.name = "--fullscreen",
     .entry = "--fullscreen",
     .help = "start in full screen (F11 or Alt+Enter toggles it)",
     .on = &Options::fullscreen,
     .desktopOnly = true,
     .notOnPage = "a browser goes full screen only on a click or a key: F11, or the "
                  "\"Full screen\" button"},
    {.name = "--whole-pixels",
     .entry = "--whole-pixels",
     .help = "each picture pixel a whole number of window pixels\n"
             "wherever one fits, with black borders around (default:\n"
             "whole where that fills 90 % of the window's width or\n"
             "height, whichever limits the picture, else filling it,\n"
             "each pixel its exact share, the edges between pixels\n"
             "blended over one window pixel)",
     .on = &Options::wholePixels},
    {.name = "--fps",
     .synopsis = "N|display",
     .entry = "--fps N",
     .help = "frames per second of the emulated machine (default 70;\n"
             "0: as fast as it goes; display: the window's display\n"
             "refresh rate, each frame shown once, the animation that\n"
             "much slower or faster; 70 where the rate is unknown).\n"
             "A run with --display none that --frames ends goes as\n"
             "fast as it can unless --fps is given",
     .parse = parseFps,
     .needs = "--fps takes a whole number from 0 to 100000 or 'display'"},
    {.name = "--record",
     .synopsis = "PATH",
     .entry = "--record PATH",
     .help = "every frame shown to PATH, at the machine's speed (70\n"
             "frames a second with --fps 0), a wait for a key as long\n"
             "as it lasted: run.gif plays anywhere (every other frame\n"
             "above 50 a second); run.webp is exact and small, every\n"
             "frame, for browsers; run.mp4 (H.264, scaled by 2, in the\n"
             "monitor's aspect) for chat apps, video sites and phones;\n"
             "or PNG files named by a number pattern such as\n"
             "frames/%04d.png (in the file name only, ending in .png).\n"
             "shot.png, a name without a pattern: one PNG of the screen\n"
             "as last shown (with --frames N, the Nth frame).\n"
             "- (standard output), /dev/fd/N, a FIFO or a device gets\n"
             "the GIF as a stream. A recording that takes over a second\n"
             "shows its progress while standard error is a terminal",
     .parse = parseRecord,
     .needs = "--record needs a path",
     .desktopOnly = true},
    {.name = "--frames",
     .synopsis = "N",
     .entry = "--frames N",
     .help = "no person at the keyboard: start at once, show N frames, end\n"
             "(its recording shows the picture 2 s, the last frame one frame)",
     .helpForPrograms = "no person at the keyboard: start at once, show N frames, end\n"
                        "(its recording holds each wait for a key 2 s, the last\n"
                        "frame one frame)",
     .parse = parseFrames,
     .needs = "--frames takes a whole number from 0 to 1000000000"},
    {.name = "--picture",
     .synopsis = "FILE [--fit cover|contain]",
     .entry = "--picture FILE",
     .help = "show FILE instead (PNG, JPEG, GIF, BMP, TGA, PCX or WebP, up\n"
             "to 64 million pixels; other formats are refused; - reads\n"
             "standard input): converted to 320 x 200 in 256 colours and\n"
             "given to the program as its test.pcx (a 320 x 200 PCX that\n"
             "it reads as it is, unchanged). It fills the screen as the\n"
             "monitor shows it, the longer side cropped about the centre",
     .parse = parsePicture,
     .needs = "--picture needs a file"},
    {.name = "--fit",
     .synopsis = "-",
     .entry = "--fit contain",
     .help = "with --picture: the whole picture, with black bars\n"
             "(--fit cover: fill the screen, the default)",
     .parse = parseFit,
     .needs = "--fit needs a value: cover or contain"},
    {.name = "--help", .entry = "--help", .help = "this text", .on = &Options::help},
    {.name = "-h", .synopsis = "-", .on = &Options::help},
    {.name = "--version", .entry = "--version", .help = "the version", .on = &Options::version},
};

// --help's column for the entries' text.
constexpr std::size_t kHelpColumn = 19;

}  // namespace

// Written out by hand, not built from kOptions, since the page has its own spelling and options
// the table lacks, such as ?program and ?embed. A change to an option that the page shares has to
// be made here as well.
std::string pageUsageText() {
  return "usage: the page's address, with any of\n"
         "       ?monitor=vga|4:3|square  ?whole-pixels  ?fps=N|display  ?frames=N\n"
         "       ?picture=ADDRESS  ?fit=cover|contain  ?program=NAME  ?embed=1\n"
         "       ?help  ?version\n"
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
         "  ?program=NAME     the program to run: rotozoom (default), plasma, fire,\n"
         "                    tunnel, stars or twister, as the chooser by the title\n"
         "  ?embed=1          the screen alone, for a frame in another page\n"
         "  ?help             this text\n"
         "  ?version          the version\n"
         "\n"
         "Keys: F11 full screen (a page goes full screen only on a key or a click),\n"
         "F12 saves the screen as rotozoom-NNNN.png.\n"
         "\n"
         "An option the page does not take, or a value it cannot use, is named above\n"
         "the screen and left out; the run goes on with the rest.\n"
         "\n"
         "Exit status: 0 after a run ended by a key or ?frames, 1 when the picture\n"
         "cannot be shown.\n";
}

bool splitOptionValue(std::string_view& arg, std::string_view& value) {
  // The first equals sign divides the word, so a value may hold more of them: `--record=a=b.gif`
  // gives "--record" and "a=b.gif".
  const std::size_t eq = arg.find('=');
  // A word with one dash is never split, so `-h=1` stays whole and matches no option. On false
  // both arguments are left as they were.
  if (!arg.starts_with("--") || eq == std::string_view::npos) return false;
  // The value must be taken before `arg` is shortened, as it is cut from the same view. Both
  // remain views into the caller's text.
  value = arg.substr(eq + 1);
  arg = arg.substr(0, eq);
  return true;
}

std::string closestName(std::string_view given, std::span<const std::string_view> names) {
  std::string_view best;
  // The largest std::size_t, so the first name compared is nearer and becomes the best.
  std::size_t bestDistance = std::string_view::npos;
  bool tie = false;
  for (const std::string_view name : names) {
    const std::size_t distance = editDistance(given, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      // A nearer name settles a tie between names farther off.
      tie = false;
    } else if (distance == bestDistance) {
      // Two names equally near leave nothing to choose by: "--fis" is one edit from both --fit and
      // --fps, and gets no suggestion.
      tie = true;
    }
  }
  // Two edits in a name of a few letters could make it any other name.
  const std::size_t letters = best.size() - std::min(best.find_first_not_of('-'), best.size());
  // The leading dashes do not count as letters: --fit has three and allows one edit, --scale has
  // five and allows two.
  const std::size_t near = letters <= 4 ? 1 : 2;
  // No suggestion for an empty list, a tie, a name too far off, or a distance of 0, where the word
  // given is already one of the names.
  if (best.empty() || tie || bestDistance == 0 || bestDistance > near) return {};
  return std::string(best);
}

HostSettings hostSettingsFor(const Options& o) {
  // Takes over what concerns showing the machine. The pace, the frame count, the recording and the
  // picture are not passed on this way.
  HostSettings s;
  s.monitor = o.monitor;
  s.scale = o.scale;
  s.fullscreen = o.fullscreen;
  s.scaling = o.wholePixels ? MonitorScaling::Whole : MonitorScaling::Sharp;
  s.saveFolder = o.saveFolder;
  s.terminalPicture = o.terminal;
  return s;
}

PictureSettings pictureSettingsFor(const Options& o) {
  PictureSettings s;
  // The monitor goes along with the fit because the picture is made to fill the screen as that
  // monitor shows it.
  s.monitor = o.monitor;
  s.fit = o.fit;
  return s;
}

std::string versionText(const std::string& program) {
  // ROTOZOOM_VERSION is a string literal, joined to its neighbours when compiled. "plasma" gives
  // "plasma (on rotozoom ...)", while the demonstration gives its name and the version alone.
  if (isTheDemonstration(program)) return program + " " ROTOZOOM_VERSION "\n";
  return program + " (on rotozoom " ROTOZOOM_VERSION ")\n";
}

std::vector<std::string_view> optionNames() {
  std::vector<std::string_view> names;
  // -h is left out because its single letter is one edit from any other: "-x" would be answered
  // with "did you mean '-h'?". The views point into the table's literals, so they stay valid after
  // the call.
  for (const OptionSpec& spec : kOptions)
    if (spec.name.starts_with("--")) names.push_back(spec.name);
  return names;
}

std::string usageText(const std::string& program) {
  // The text is built in two passes over kOptions, first the synopsis and then the entries, so an
  // option added to the table shows up in both.
  const bool demonstration = isTheDemonstration(program);
  // The synopsis: each option in brackets, lines broken before 78 columns.
  const std::string lead = "usage: " + program + " ";
  // `line` gathers the items of the line being built, without the lead. It moves into `usage` when
  // the next item does not fit.
  std::string usage = lead, line;
  for (const OptionSpec& spec : kOptions) {
    if (spec.synopsis == "-") continue;
    std::string item(1, '[');
    item += spec.name;
    if (!spec.synopsis.empty()) item.append(1, ' ').append(spec.synopsis);
    item += ']';
    // The lead counts on later lines too, as they are indented by its width; the 1 is the space
    // between items. For "rotozoom" the lead is 16 wide, the --display item 32 and the --terminal
    // item 41: 16 + 32 + 1 + 41 = 90, so --terminal starts a new line. An item too wide for any
    // line still goes on one, since an empty line is never broken.
    if (!line.empty() && lead.size() + line.size() + 1 + item.size() > 78) {
      usage += line + "\n" + std::string(lead.size(), ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  // The last line is still waiting in `line` when the loop ends.
  usage += line + "\n\n";
  usage += demonstration
               ? "Shows test.pcx from the current folder (the shipped picture where there is\n"
                 "none); a key starts the animation, the next key ends it.\n"
               : "Runs " + program +
                     " on the emulated PC; the options say how the machine\n"
                     "shows, paces and records it.\n";
  usage += "\n";
  for (const OptionSpec& spec : kOptions) {
    // -h has no entry of its own; it does the same as --help.
    if (spec.entry.empty()) continue;
    std::string_view help =
        !demonstration && !spec.helpForPrograms.empty() ? spec.helpForPrograms : spec.help;
    std::string entry = "  " + std::string(spec.entry);
    // Pads the name up to the text's column: "  --scale N" is 11 wide and gets 8 spaces. A name
    // that reaches the column gets one space, which also keeps the unsigned subtraction from
    // wrapping round.
    entry += std::string(entry.size() < kHelpColumn ? kHelpColumn - entry.size() : 1, ' ');
    // Goes through the help text a line at a time. The last line has no newline, so `end` becomes
    // the text's size and `at` one more, which stops the loop. With <= an empty text would still
    // yield one line, and so the newline that ends the entry.
    for (std::size_t at = 0; at <= help.size();) {
      const std::size_t end = std::min(help.find('\n', at), help.size());
      // The first line already stands at the column, after the name; the ones below it need the
      // indent.
      if (at > 0) entry += std::string(kHelpColumn, ' ');
      entry += std::string(help.substr(at, end - at)) + "\n";
      at = end + 1;
    }
    usage += entry;
  }
  // Keys and exit statuses belong to no option, so they are written out here. They have to be kept
  // in step with the code that acts on them, such as readCommandLine, which exits with 2 for a bad
  // command line.
  return usage +
         "\n"
         "Keys in the window: F11 or Alt+Enter full screen, F12 saves the screen as\n" +
         program +
         "-NNNN.png. Closing the window or SIGTERM ends the run; Ctrl-C, in the\n"
         "window or the terminal, ends it as SIGINT does. In the terminal Ctrl-Z\n"
         "suspends the run (fg resumes it).\n"
         "\n"
         "Exit status: 0 after a run ended by a key or --frames, 1 when the program\n"
         "fails or a recording cannot be written, 2 for a bad command line. After\n"
         "Ctrl-C, SIGINT, SIGTERM or SIGHUP the recording is completed and the run then\n"
         "ends by that signal (130, 143, 129 in a shell), so a script stops there.\n";
}

namespace {

// The words of a command line into options; `alone` leaves out the checks of
// one option against another (--fit without --picture), for a word read on
// its own.
ParsedOptions parseWords(int argc, const char* const* argv, OptionsFor where, bool alone) {
  // The words are read from left to right and the first mistake ends the reading. The options then
  // hold what came before it, so a caller must look at `error` before using them.
  ParsedOptions result;
  Options& o = result.options;
  Seen seen;
  // Stores the message and returns a copy of the result, so that a mistake can be reported in a
  // single return statement.
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  // Word 0 is the program's name. With argc 0 the loop does not run and the defaults come back.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    // From here `arg` is the name alone, so the lookup and the messages below leave out a value
    // joined to it by an equals sign.
    const bool hasValue = splitOptionValue(arg, value);
    const auto spec = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const OptionSpec& s) { return s.name == arg; });
    if (spec == std::end(kOptions)) {
      // No word stands on its own here, and a lone "-" has a meaning only as the value of an
      // option. Words like these get their own message, without a guess at a name.
      if (!arg.starts_with("-") || arg == "-") return fail("unexpected argument " + shown(arg));
      const std::vector<std::string_view> names = optionNames();
      const std::string guess = closestName(arg, names);
      return fail("unknown option " + shown(arg) +
                  (guess.empty() ? "" : "; did you mean '" + guess + "'?"));
    }
    // Tested before the value is looked at, so the page refuses such an option whether its value
    // is good, bad or missing.
    if (where == OptionsFor::Page && spec->desktopOnly)
      return fail(std::string(arg) + " is not available in the web page" +
                  (spec->notOnPage.empty() ? "" : " (" + std::string(spec->notOnPage) + ")"));
    if (!spec->parse) {
      // Refused, not ignored: `--fullscreen=no` would otherwise turn full screen on.
      if (hasValue) return fail(std::string(arg) + " takes no value");
      o.*spec->on = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) return fail(std::string(spec->needs));
      // The next word is the value whatever it begins with, which is how `--picture -` reaches
      // standard input. Stepping `i` keeps the loop from reading it again as an option; `--display
      // --scale` therefore complains of '--scale' as a kind of display.
      value = argv[++i];
    }
    // An option given twice is parsed twice, and the later value replaces the earlier.
    if (std::string error = spec->parse(value, o, seen); !error.empty()) return fail(error);
  }
  if (alone) return result;
  // Checked after the loop, so --fit may come before its --picture.
  if (seen.fit && o.picture.empty()) return fail("--fit goes with --picture");
  if (seen.terminal) {
    // Window and None were asked for by name and contradict --terminal. What remains is Auto,
    // which becomes Terminal, or Terminal itself.
    if (o.display == Display::Window || o.display == Display::None)
      return fail("--terminal goes with --display terminal");
    o.display = Display::Terminal;
  }
  return result;
}

}  // namespace

ParsedOptions parseOptions(int argc, const char* const* argv, OptionsFor where) {
  // A full command line, so the options are checked against one another too.
  return parseWords(argc, argv, where, false);
}

std::string optionProblem(std::string_view word, OptionsFor where) {
  // A view need not end in a zero byte, as a word of argv must, so the word is copied first.
  const std::string text(word);
  // The first element fills the place of the program's name, which parseWords skips. With one word
  // to read, a value has to be joined to it, as in `--fps=35`; a bare `--fps` is reported as
  // lacking its value.
  const char* const argv[] = {"rotozoom", text.c_str()};
  // The options read are dropped and the message alone returned, empty when the word can be used.
  return parseWords(2, argv, where, true).error;
}
