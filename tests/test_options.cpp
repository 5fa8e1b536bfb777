#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/start/host_choice.h"
#include "platform/start/options.h"
#include "platform/record/recorder.h"
#include "platform/start/picture_folder.h"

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
      {{"--record", "a.png"}, "--record"},
      {{"--bogus"}, "unknown option '--bogus'"},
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
  };
  for (const Case& c : cases) {
    const auto p = parse(c.args);
    EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args[0] << ": " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.args[0] << ": " << p.error;
  }
}

TEST(Options, HelpAndVersionAreFlags) {
  for (const char* help : {"--help", "-h"}) {
    const auto p = parse({help, "--version"});
    ASSERT_EQ(p.error, "") << help;
    EXPECT_TRUE(p.options.help);
    EXPECT_TRUE(p.options.version);
  }
}

TEST(RecordTarget, OnlyOneNumberPatternAndNothingElse) {
  struct Case {
    const char* path;
    bool ok;
  } const cases[] = {
      {"run.gif", true},  {"RUN.GIF", true},       {"frames/%04d.png", true},
      {"f%d.png", true},  {"100%%-%3d.png", true}, {"f%s.png", false},
      {"f%n.png", false}, {"f%d%d.png", false},    {"plain.png", false},
      {"f%x.png", false}, {"%-5d.png", false},     {"f%099999999d.png", false},
      {"a%d.gif", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(recordTargetValid(c.path, why), c.ok) << c.path << ": " << why;
  }
  EXPECT_EQ(recordFrameName("frames/%04d.png", 7), "frames/0007.png");
  EXPECT_EQ(recordFrameName("100%%-%3d.png", 42), "100%- 42.png");
  EXPECT_EQ(recordFrameName("f%d.png", 12345), "f12345.png");
}

// With --picture the program runs in a folder of its own: the user's names are
// made absolute first, and a percent sign in the user's folder stays a character.
TEST(PictureFolder, NamesStayWhereTheUserRanTheCommand) {
  struct Case {
    const char *folder, *path;
    bool pattern;
    const char* expected;
  } const cases[] = {
      {"/home/u", "run.gif", false, "/home/u/run.gif"},
      {"/home/u", "frames/%04d.png", true, "/home/u/frames/%04d.png"},
      {"/home/100%", "f%d.png", true, "/home/100%%/f%d.png"},
      {"/home/u", "/abs/run.gif", false, "/abs/run.gif"},
      {"/", "run.gif", false, "/run.gif"},
      {"/home/u", "", false, ""},
  };
  for (const Case& c : cases) {
    const std::string got = pathFromFolder(c.folder, c.path, c.pattern);
    EXPECT_EQ(got, c.expected) << c.folder << " " << c.path;
    std::string why;
    if (c.pattern) {
      EXPECT_TRUE(recordTargetValid(got, why)) << got << ": " << why;
    }
  }
  EXPECT_EQ(recordFrameName(pathFromFolder("/a%b", "f%d.png", true), 3), "/a%b/f3.png");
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
      {Display::Auto, false, true, false, {{K::Window, noDisplay}, {K::Terminal, ""}}, false, false},
      {Display::Auto, true, false, false, {{K::Window, ""}, {K::Terminal, noTerminal}}, false, false},
      {Display::Auto, false, false, true, {{K::Window, noDisplay}, {K::Terminal, noTerminal}}, false, true},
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
  EXPECT_TRUE(s.fpsFromDisplay);
  EXPECT_TRUE(s.trueColour);  // the terminal asked for by name shows 24-bit colour
  EXPECT_FALSE(hostSettingsFor(parse({}).options).trueColour);
}

}  // namespace
