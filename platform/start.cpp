// Power-on of the emulated PC: settings from the command line, the host that
// shows the machine, the recorder, and a clean power-off when the program ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/hosts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/picture.h"
#include "platform/picture_folder.h"
#include "platform/record.h"

namespace {

std::unique_ptr<Host> host;
std::unique_ptr<Recorder> recorder;

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

[[noreturn]] void die(int status, const std::string& message) {
  std::fprintf(stderr, "rotozoom: %s\n", message.c_str());
  std::exit(status);
}

void onQuitSignal(int) {
  keyboardRequestQuitFromSignal();
}

void catchQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// Runs after main returns: the host lets go of the window or the terminal,
// and the recording is completed. A recording that could not be written is a
// failed run.
void powerOff() {
  machineAttach(nullptr);
  machineSetRecorder(nullptr);
  host.reset();
  if (recorder) {
    std::string error;
    const bool ok = recorder->finish(error);
    recorder.reset();
    if (!ok) {
      std::fprintf(stderr, "rotozoom: recording failed: %s\n", error.c_str());
      std::fflush(stdout);
      pictureFolderRemove();  // _Exit skips the exit handlers
      std::_Exit(1);
    }
  }
}

std::unique_ptr<Host> chooseHost(const Options& o) {
  std::string error;
  switch (o.display) {
    case Display::None:
      return makeNullHost();
    case Display::Window:
      if (auto h = makeWindowHost(o, error)) return h;
      die(1, "cannot open a window: " + error);
    case Display::Terminal:
      if (auto h = makeTerminalHost(o, error)) return h;
      die(1, "cannot use the terminal: " + error);
    case Display::Auto:
      break;
  }
  std::string why;
  if (hasDisplay()) {
    if (auto h = makeWindowHost(o, error)) return h;
    why = "cannot open a window (" + error + ")";
  } else {
    why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  }
  if (isatty(STDOUT_FILENO)) {
    if (auto h = makeTerminalHost(o, error)) return h;
    why += " and cannot use the terminal (" + error + ")";
  } else {
    why += " and standard output is not a terminal";
  }
  if (o.frames >= 0) return makeNullHost();  // a scripted run needs no one to watch it
  die(1, why + "; use --display none to run without a picture");
}

}  // namespace

void pcStart(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "rotozoom: %s\n%s", parsed.error.c_str(), usageText());
    std::exit(2);
  }
  Options o = parsed.options;
  if (o.help) {
    std::fputs(usageText(), stdout);
    std::exit(0);
  }
  if (o.version) {
    std::fputs(versionText(), stdout);
    std::exit(0);
  }

  catchQuitSignals();
  // A picture of the user's: converted before anything is shown, and then
  // offered to the program as test.pcx in a folder of the machine's own.
  ScreenPicture picture;
  if (!o.picture.empty()) {
    std::string error;
    PictureSettings settings;
    settings.monitor = o.monitor;
    settings.fit = o.fit;
    if (!pictureFromFile(o.picture, settings, picture, error))
      die(1, "cannot show \"" + o.picture + "\": " + error);
    // Names the user gave stay relative to where the command was run.
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (ec) die(1, "cannot tell the current folder: " + ec.message());
    o.record = pathFromFolder(here, o.record, o.record.find('%') != std::string::npos);
    o.saveFolder = here;
  }

  if (!o.record.empty()) {
    std::string error;
    recorder = Recorder::open(o.record, error);
    if (!recorder) die(1, "cannot record: " + error);
  }
  if (!o.picture.empty()) {
    std::string error;
    if (!pictureFolderEnter(pictureToPcx(picture), error)) die(1, error);
  }
  host = chooseHost(o);

  machineAttach(host.get());
  machineSetRecorder(recorder.get());
  machineSetFps(o.fps);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}
