// The command line: every option in both spellings, the errors it says, the
// usage and suggestions made from the one table, and the page's share of it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/quoted_name.h"
#include "record/recorder.h"
#include "start/host_choice.h"
#include "start/options.h"
#include "start/test_pcx_desktop_folder.h"

namespace {

ParsedOptions parse(std::vector<const char*> args) {
  args.insert(args.begin(), "rotozoom");
  return parseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, DefaultsAreTheDemonstrationAsIs) {
  const auto p = parse({});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.display, Display::Auto);
  EXPECT_EQ(p.options.monitor, Monitor::Vga);
  EXPECT_EQ(p.options.fps, 70);
  EXPECT_EQ(p.options.scale, 3);
  EXPECT_EQ(p.options.frames, -1);
  EXPECT_TRUE(p.options.record.empty());
}

TEST(Options, EveryOptionInBothSpellings) {
  const auto p = parse({"--display", "none", "--monitor=4:3", "--scale", "5", "--fullscreen",
                        "--fps=0", "--record", "out.gif", "--frames", "600"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.display, Display::None);
  EXPECT_EQ(p.options.monitor, Monitor::Fill43);
  EXPECT_EQ(p.options.scale, 5);
  EXPECT_TRUE(p.options.fullscreen);
  EXPECT_EQ(p.options.fps, 0);
  EXPECT_EQ(p.options.record, "out.gif");
  EXPECT_EQ(p.options.frames, 600);
  const auto q = parse({"--picture", "photo.jpg", "--fit=contain"});
  ASSERT_EQ(q.error, "");
  EXPECT_EQ(q.options.picture, "photo.jpg");
  EXPECT_EQ(q.options.fit, PictureFit::Contain);
}

TEST(Options, FpsDisplayTakesTheWindowsRefreshRateAndALaterNumberUndoesIt) {
  struct Case {
    std::vector<const char*> args;
    bool fromDisplay;
    int fps;  // until a window says otherwise
  } const cases[] = {
      {{"--fps", "display"}, true, 70},
      {{"--fps=display"}, true, 70},
      {{"--fps", "display", "--fps", "30"}, false, 30},
      {{"--fps", "0", "--fps=display"}, true, 70},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.args);
    ASSERT_EQ(p.error, "") << c.args.back();
    EXPECT_EQ(p.options.fpsFromDisplay, c.fromDisplay) << c.args.back();
    EXPECT_EQ(p.options.fps, c.fps) << c.args.back();
  }
  for (const char* bad : {"Display", "displays", ""}) EXPECT_NE(parse({"--fps", bad}).error, "");
}

// One line, which names what is wrong: the program adds a pointer to --help.
TEST(Options, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* says;  // the message, or the part of it that must be there
  } const cases[] = {
      {{"--display", "tv"}, "--display takes window, terminal or none, not 'tv'"},
      {{"--display"}, "--display needs a value"},
      {{"--monitor", "16:9"}, "--monitor takes vga, 4:3 or square, not '16:9'"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "17"}, "--scale"},
      {{"--fps", "-1"}, "--fps"},
      {{"--fps", "fast"}, "--fps"},
      {{"--frames", "1e3"}, "--frames"},
      {{"--record"}, "--record needs a path"},
      {{"--record", "a.jpg"}, "--record"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--fsp", "30"}, "unknown option '--fsp'; did you mean '--fps'?"},
      {{"--fram=3"}, "unknown option '--fram'; did you mean '--frames'?"},
      {{"--termnal", "kitty"}, "unknown option '--termnal'; did you mean '--terminal'?"},
      {{"--moniter", "vga"}, "unknown option '--moniter'; did you mean '--monitor'?"},
      {{"-"}, "unexpected argument '-'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      // Flags are known, but take no value.
      {{"--help=yes"}, "--help takes no value"},
      {{"--help="}, "--help takes no value"},
      {{"--version=1"}, "--version takes no value"},
      {{"--fullscreen=1"}, "--fullscreen takes no value"},
      {{"--picture"}, "--picture needs a file"},
      {{"--fit", "stretch"}, "--fit takes cover or contain, not 'stretch'"},
      {{"--fit", "contain"}, "--fit goes with --picture"},
      {{"--terminal", "vt52"}, "--terminal takes auto, kitty, sixel, iterm or cells, not 'vt52'"},
      {{"--terminal"}, "--terminal needs a value"},
      {{"--display", "window", "--terminal", "sixel"}, "--terminal goes with --display terminal"},
      {{"--terminal=kitty", "--display=none"}, "--terminal goes with --display terminal"},
      {{"--frames", "99999999999999999999"}, "--frames"},  // beyond a long
      {{"--record", "frames/%04d.jpg"}, "frames are written as PNG files"},
      // What the user typed comes back escaped: no newline, no escape sequence.
      {{"--display", "\x1b]0;title\x07"}, "not '\\x1b]0;title\\x07'"},
      {{"stray\nline"}, "unexpected argument 'stray\\nline'"},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.args);
    EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args[0] << ": " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.args[0] << ": " << p.error;
  }
}

// "-" is standard input for a picture and standard output for a recording.
TEST(Options, DashIsTheStandardStream) {
  const auto p = parse({"--picture", "-", "--record", "-"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.picture, "-");
  EXPECT_EQ(p.options.record, "/dev/stdout");
  EXPECT_EQ(parse({"--record=-"}).options.record, "/dev/stdout");
}

// The usage is made from the option table the parser reads: every option the
// parser takes is in the synopsis and has an entry, and is what a mistyped
// name is matched against.
TEST(Options, EveryOptionIsInTheUsageAndIsSuggested) {
  for (const std::string& program : {std::string("rotozoom"), std::string("palette_show")}) {
    const std::string usage = usageText(program);
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    for (const std::string_view name : optionNames()) {
      const std::string option(name);
      EXPECT_NE(synopsis.find("[" + option), std::string::npos) << option;
      EXPECT_NE(usage.find("\n  " + option), std::string::npos) << option;
      const std::string typo = option.substr(0, option.size() - 1);  // the last letter left out
      EXPECT_NE(parse({typo.c_str()}).error.find("did you mean '" + option + "'"),
                std::string::npos)
          << typo;
    }
  }
}

// Leading zeros are digits like any other: the value decides, not the length.
// The web page's address as a command line: the desktop's options for files,
// displays, window sizes and terminals are refused, each by name, wherever
// it stands and however it is spelt; the rest read as on a desktop.
TEST(Options, ThePageRefusesWhatItHasNoUseFor) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--record=run.gif"}, "--record is not available in the web page"},
      {{"--display", "window"}, "--display is not available in the web page"},
      {{"--monitor=4:3", "--scale=2"}, "--scale is not available in the web page"},
      {{"--terminal=cells", "--fps=35"}, "--terminal is not available in the web page"},
      {{"--fullscreen"},
       "--fullscreen is not available in the web page (a browser goes full screen only on a "
       "click or a key: F11, or the \"Full screen\" button)"},
      {{"--monitor=4:3", "--fps=display", "--frames=9", "--picture=x.png", "--fit=contain"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "rotozoom");
    const auto p = parseOptions(static_cast<int>(args.size()), args.data(), OptionsFor::Page);
    EXPECT_EQ(p.error, c.error) << c.args.front();
  }
  // The desktop takes them all.
  EXPECT_EQ(parse({"--display=none", "--scale=2", "--record=run.gif"}).error, "");
}

// The page asks about each option of its address alone, to leave out the
// ones the run cannot have: the parser's own message for each, and nothing
// for one that needs another (--fit waits for a picture).
TEST(Options, OneWordOnItsOwn) {
  const std::pair<const char*, std::string> cases[] = {
      {"--fps=fast", "--fps takes a whole number from 0 to 100000 or 'display'"},
      {"--frame=300", "unknown option '--frame'; did you mean '--frames'?"},
      {"--frames", "--frames takes a whole number from 0 to 1000000000"},
      {"--whole-pixels=1", "--whole-pixels takes no value"},
      {"--scale=2", "--scale is not available in the web page"},
      {"--fit=contain", ""},
      {"--monitor=4:3", ""},
      {"--whole-pixels", ""},
  };
  for (const auto& [word, error] : cases)
    EXPECT_EQ(optionProblem(word, OptionsFor::Page), error) << word;
  EXPECT_EQ(optionProblem("--scale=2", OptionsFor::Desktop), "");
}

TEST(Options, ThePagesUsageNamesItsOwnOptionsOnly) {
  const std::string usage = pageUsageText();
  for (const char* option :
       {"?monitor=", "?fps=", "?frames=", "?picture=", "?fit=", "?program=", "?embed=", "?help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  for (const char* option : {"--record", "--display", "--scale", "--terminal", "--"})
    EXPECT_EQ(usage.find(option), std::string::npos) << option;
}

TEST(Options, NumbersTakeLeadingZeros) {
  const auto p = parse({"--frames", "0000000000001", "--fps", "000000000000000000000000070"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.frames, 1);
  EXPECT_EQ(p.options.fps, 70);
  EXPECT_EQ(parse({"--frames", "1000000000"}).error, "");
  EXPECT_NE(parse({"--frames", "1000000001"}).error, "");
}

TEST(Options, HelpAndVersionAreFlags) {
  for (const char* help : {"--help", "-h"}) {
    const auto p = parse({help, "--version"});
    ASSERT_EQ(p.error, "") << help;
    EXPECT_TRUE(p.options.help);
    EXPECT_TRUE(p.options.version);
  }
}

// A --picture given after another takes its place, as options do.
TEST(Options, ALaterPictureTakesTheEarliersPlace) {
  const auto p = parse({"--picture", "shipped.pcx", "--display", "none", "--picture=photo.jpg"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.picture, "photo.jpg");
}

// "Did you mean": one option within an edit or two (one for short names), a
// swap of neighbours counting once; nothing where none is near or two are.
TEST(Options, MistypedOptionsAreMatchedToTheOneThatIsClose) {
  const std::string_view names[] = {"--display", "--fps",        "--fit",
                                    "--frames",  "--fullscreen", "--help"};
  struct Case {
    const char *given, *guess;
  } const cases[] = {
      {"--fsp", "--fps"},
      {"-fps", "--fps"},
      {"--fps3", "--fps"},
      {"--dispaly", "--display"},
      {"--dsplay", "--display"},
      {"--frame", "--frames"},
      {"--fulscren", "--fullscreen"},
      {"--HELP", ""},
      {"--fpt", ""},
      {"--ft", "--fit"},
      {"--bogus", ""},
      {"-x", ""},
      {"--displaying", ""},
      {"--fps", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(closestName(c.given, names), c.guess) << c.given;
}

// Only the file name is a pattern; the folders are taken as they are.
TEST(RecordTarget, OnlyOneNumberPatternInTheFileNameAndNothingElse) {
  using K = RecordKind;
  struct Case {
    const char* path;
    RecordKind kind;
  } const cases[] = {
      {"run.gif", K::Gif},
      {"RUN.GIF", K::Gif},
      {"frames/%04d.png", K::PngFrames},
      {"f%d.png", K::PngFrames},
      {"100%%-%3d.png", K::PngFrames},
      {"frames/%04d.PNG", K::PngFrames},
      {"f%s.png", K::Refused},
      {"f%n.png", K::Refused},
      {"f%d%d.png", K::Refused},
      {"plain.png", K::PngStill},
      {"frames/plain.PNG", K::PngStill},
      {"f%x.png", K::Refused},
      {"%-5d.png", K::Refused},
      {"f%099999999d.png", K::Refused},
      {"a%d.gif", K::Refused},
      // Frames are PNG data: a name that says otherwise is refused.
      {"frames/%04d.jpg", K::Refused},
      {"frames/%04d", K::Refused},
      // A '%' in a folder is a character of its name.
      {"/x/a%d/r.gif", K::Gif},
      {"/x/100%/r.gif", K::Gif},
      {"a%d/%04d.png", K::PngFrames},
      {"a%s/%%/%d.png", K::PngFrames},
      {"a%d/plain.png", K::PngStill},
      // Streams: standard output, a descriptor, an existing FIFO or device.
      {"/dev/stdout", K::GifStream},
      {"/dev/fd/3", K::GifStream},
      {"/dev/null", K::GifStream},
      {"/dev/fd/x", K::Refused},
      {"/nonexistent/stream", K::Refused},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(recordKindOf(c.path, why), c.kind) << c.path << ": " << why;
    EXPECT_EQ(recordTargetValid(c.path, why), c.kind != K::Refused) << c.path;
  }
  EXPECT_EQ(recordFrameName("frames/%04d.png", 7), "frames/0007.png");
  EXPECT_EQ(recordFrameName("100%%-%3d.png", 42), "100%- 42.png");
  EXPECT_EQ(recordFrameName("f%d.png", 12345), "f12345.png");
  EXPECT_EQ(recordFrameName("/x/a%d/%%%03d.png", 5), "/x/a%d/%005.png");
  EXPECT_EQ(recordDescriptorOf("/dev/stdout"), 1);
  EXPECT_EQ(recordDescriptorOf("/dev/fd/12"), 12);
  EXPECT_EQ(recordDescriptorOf("/dev/fd/"), -1);
  EXPECT_EQ(recordDescriptorOf("/dev/fd/1234567890"), -1);
}

// With --picture the program runs in a folder of its own: the user's names are
// made absolute first, and a percent sign in the user's folder stays a character.
TEST(PictureFolder, NamesStayWhereTheUserRanTheCommand) {
  struct Case {
    const char *folder, *path, *expected;
  } const cases[] = {
      {"/home/u", "run.gif", "/home/u/run.gif"},
      {"/home/u", "frames/%04d.png", "/home/u/frames/%04d.png"},
      {"/home/100%", "f%d.png", "/home/100%/f%d.png"},
      {"/home/a%d", "run.gif", "/home/a%d/run.gif"},
      {"/home/u", "/abs/run.gif", "/abs/run.gif"},
      {"/", "run.gif", "/run.gif"},
      {"/home/u", "", ""},
  };
  for (const Case& c : cases) {
    const std::string got = testPcxPathFromFolder(c.folder, c.path);
    EXPECT_EQ(got, c.expected) << c.folder << " " << c.path;
    std::string why;
    if (*c.path) {
      EXPECT_TRUE(recordTargetValid(got, why)) << got << ": " << why;
    }
  }
  EXPECT_EQ(recordFrameName(testPcxPathFromFolder("/a%b", "f%d.png"), 3), "/a%b/f3.png");
}

// Names as messages show them: nothing in one can act on the terminal or
// break the line, and what can be read stays as it is.
TEST(QuotedName, ControlsAndBrokenTextAreEscapedLettersAreNot) {
  struct Case {
    std::string name, shown;
  } const cases[] = {
      {"run.gif", "\"run.gif\""},
      {"", "\"\""},
      {"a\nb", "\"a\\nb\""},
      {"\x1b]0;owned\x07x.png", "\"\\x1b]0;owned\\x07x.png\""},
      {"tab\there\r", "\"tab\\there\\r\""},
      {"back\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"del\x7f", "\"del\\x7f\""},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x99\x82",
       "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x99\x82\""},
      {"csi\xc2\x9b[31m", "\"csi\\xc2\\x9b[31m\""},     // U+009B, a C1 control
      {"lone\x9b[31m", "\"lone\\x9b[31m\""},            // not UTF-8 at all
      {"cut\xe6\x97", "\"cut\\xe6\\x97\""},             // a character cut short
      {"long\xc0\xaf", "\"long\\xc0\\xaf\""},           // an overlong '/'
      {"half\xed\xa0\x80", "\"half\\xed\\xa0\\x80\""},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(quotedName(c.name), c.shown) << c.shown;
  EXPECT_EQ(escapedForTerminal("say \"hi\"\n"), "say \"hi\"\\n");  // quotes only in quotes
}

// Which host shows the machine, from what was asked for and what there is.
TEST(HostChoice, NamedHostOrWindowThenTerminalThenUnseenWhenScripted) {
  using K = HostKind;
  const std::string noDisplay = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  const std::string noTerminal = "standard output is not a terminal";
  struct Case {
    Display display;
    bool haveDisplay, stdoutIsTerminal, scripted;
    std::vector<HostStep> steps;
    bool askedByName, nullAtLast;
  } const cases[] = {
      {Display::None, true, true, false, {{K::Null, ""}}, false, false},
      {Display::Window, false, false, true, {{K::Window, ""}}, true, false},
      {Display::Terminal, true, false, true, {{K::Terminal, ""}}, true, false},
      {Display::Auto, true, true, false, {{K::Window, ""}, {K::Terminal, ""}}, false, false},
      {Display::Auto,
       false,
       true,
       false,
       {{K::Window, noDisplay}, {K::Terminal, ""}},
       false,
       false},
      {Display::Auto,
       true,
       false,
       false,
       {{K::Window, ""}, {K::Terminal, noTerminal}},
       false,
       false},
      {Display::Auto,
       false,
       false,
       true,
       {{K::Window, noDisplay}, {K::Terminal, noTerminal}},
       false,
       true},
  };
  for (const Case& c : cases) {
    const HostPlan plan = planHosts(c.display, c.haveDisplay, c.stdoutIsTerminal, c.scripted);
    const std::string what = std::to_string(static_cast<int>(c.display)) + " " +
                             std::to_string(c.haveDisplay) + std::to_string(c.stdoutIsTerminal) +
                             std::to_string(c.scripted);
    EXPECT_EQ(plan.steps, c.steps) << what;
    EXPECT_EQ(plan.askedByName, c.askedByName) << what;
    EXPECT_EQ(plan.nullAtLast, c.nullAtLast) << what;
  }
}

// Naming how the terminal shows the picture asks for the terminal.
TEST(Options, TerminalNamesThePictureAndTheTerminalHost) {
  struct Case {
    std::vector<const char*> args;
    TerminalPicture picture;
    Display display;
  } const cases[] = {
      {{}, TerminalPicture::Auto, Display::Auto},
      {{"--terminal", "kitty"}, TerminalPicture::Kitty, Display::Terminal},
      {{"--terminal=sixel"}, TerminalPicture::Sixel, Display::Terminal},
      {{"--terminal", "iterm", "--display", "terminal"}, TerminalPicture::Iterm, Display::Terminal},
      {{"--terminal", "cells"}, TerminalPicture::Cells, Display::Terminal},
      {{"--terminal", "auto"}, TerminalPicture::Auto, Display::Terminal},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.terminal, c.picture);
    EXPECT_EQ(p.options.display, c.display);
    EXPECT_EQ(hostSettingsFor(p.options).terminalPicture, c.picture);
  }
}

TEST(HostChoice, HostsAreToldOnlyTheirSettings) {
  const auto p = parse({"--display", "terminal", "--monitor", "square", "--scale", "4",
                        "--fullscreen", "--fps", "display"});
  ASSERT_EQ(p.error, "");
  const HostSettings s = hostSettingsFor(p.options);
  EXPECT_EQ(s.monitor, Monitor::Square);
  EXPECT_EQ(s.scale, 4);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.scaling, MonitorScaling::Sharp);
  EXPECT_EQ(hostSettingsFor(parse({"--whole-pixels"}).options).scaling, MonitorScaling::Whole);
}

}  // namespace
