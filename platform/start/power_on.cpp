// Power-on of the emulated PC: settings from the command line, the host that
// shows the machine, the recorder, and a clean power-off when the program ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "base/fatal_signals.h"
#include "base/quoted_name.h"
#include "hosts/hosts.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/monitor.h"
#include "machine/script.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "record/recorder.h"
#include "record/scratch.h"
#include "start/command_line.h"
#include "start/host_choice.h"
#include "start/missing_picture.h"
#include "start/options.h"
#include "start/picture_folder.h"

namespace {

std::unique_ptr<Host> host;
std::unique_ptr<Recorder> recorder;
bool pictureGiven = false;  // --picture: the program's test.pcx is the machine's own

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

[[noreturn]] void die(int status, const std::string& message) {
  powerOnFailed(status, message);
}

// A standard stream that is closed hands its number to the next file opened,
// and a message meant for it would land in the recording: put /dev/null there.
void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

// The first quit signal, which the run ends by once it has ended the
// ordinary way: a shell then sees that the program was interrupted.
volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int sig) {
  if (!quitSignal) quitSignal = sig;
  keyboardRequestQuitFromSignal();
}

// After the recording is complete and the terminal given back: the signal's
// own action, so that the status says what ended the run (130 for Ctrl-C)
// and a shell loop stops as it would for any program.
void endByQuitSignal() {
  const int sig = quitSignal;
  if (!sig) return;
  std::fflush(nullptr);
  pictureFolderRemove();  // the exit handlers after this one do not run
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

// A signal ignored when the program starts stays ignored: nohup's SIGHUP, or
// SIGINT for a shell's background job.
void catchQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

// A program that stopped before its first frame, with no test.pcx where it
// ran, has just said that it could not load one: say how to give it a picture.
void hintAtMissingPicture() {
  struct stat st;
  if (pictureGiven || machineSeconds() != 0 || ::lstat("test.pcx", &st) == 0 || errno != ENOENT)
    return;
  std::fprintf(stderr, "%s: %s\n", machineProgramName(),
               missingPictureHint(installedPicture(), pictureSupported()).c_str());
}

// Runs after main returns: the host lets go of the window or the terminal,
// and the recording is completed. A host that could not go on, or a
// recording that could not be written, is a failed run (status 1); a run that
// a quit signal ended ends by that signal all the same.
void powerOff() {
  machineAttach(nullptr);
  machineSetRecorder(nullptr);
  const std::string hostFailure = host ? host->failure() : std::string();
  host.reset();
  hintAtMissingPicture();  // on the terminal given back
  bool failed = false;
  if (!hostFailure.empty()) {
    std::fprintf(stderr, "%s: %s\n", machineProgramName(), hostFailure.c_str());
    failed = true;
  }
  if (recorder) {
    std::string error;
    const bool ok = recorder->finish(machineSeconds(), error);
    recorder.reset();
    if (!ok) {
      std::fprintf(stderr, "%s: recording failed: %s\n", machineProgramName(), error.c_str());
      failed = true;
    }
  }
  endByQuitSignal();  // an interrupted run stays interrupted, failed or not
  if (failed) {
    std::fflush(stdout);
    pictureFolderRemove();  // _Exit skips the exit handlers
    std::_Exit(1);
  }
}

std::unique_ptr<Host> chooseHost(const Options& o) {
  const HostSettings settings = hostSettingsFor(o);
  const HostPlan plan = planHosts(o.display, hasDisplay(), isatty(STDOUT_FILENO), o.frames >= 0);
  // Each host's reason in a clause of its own ("cannot open a window: ..."),
  // so that a reason's own parentheses nest in nothing.
  std::string why;
  bool tried = false;  // a host was tried and failed, not only passed over
  auto note = [&why](const std::string& reason) { why += (why.empty() ? "" : ", and ") + reason; };
  for (const HostStep& step : plan.steps) {
    if (!step.skippedBecause.empty()) {
      note(step.skippedBecause);
      continue;
    }
    std::string error;
    switch (step.kind) {
      case HostKind::Null:
        return makeNullHost();
      case HostKind::Window:
        if (auto h = makeWindowHost(settings, error)) return h;
        if (plan.askedByName) die(1, "cannot open a window: " + error);
        tried = true;
        note("cannot open a window: " + error);
        break;
      case HostKind::Terminal:
        if (auto h = makeTerminalHost(settings, error)) return h;
        if (plan.askedByName) die(1, "cannot use the terminal: " + error);
        tried = true;
        note("cannot use the terminal: " + error);
        break;
    }
  }
  if (plan.nullAtLast) {
    // Someone may have expected a picture: say why there is none.
    if (tried)
      std::fprintf(stderr, "%s: %s; running without a picture\n", machineProgramName(),
                   why.c_str());
    return makeNullHost();
  }
  die(1, why + "; use --display none to run without a picture");
}

}  // namespace

void pcStart(int argc, char** argv) {
  Options o = readCommandLine(argc, argv, OptionsFor::Desktop);
  pictureGiven = !o.picture.empty();
  openClosedStandardStreams();
  // A picture of the user's: converted before anything is shown, and then
  // offered to the program as test.pcx in a folder of the machine's own.
  // Ctrl-C, SIGTERM and SIGHUP keep their default action until it is done,
  // so that they end a long conversion at once: nothing is shown, recorded
  // or made on disk yet that would need giving back.
  ScreenPicture picture;
  if (!o.picture.empty()) {
    std::string error;
    PictureSettings settings;
    settings.monitor = o.monitor;
    settings.fit = o.fit;
    if (!pictureFromFile(o.picture, settings, picture, error))
      die(1, "cannot show " + quotedName(o.picture) + ": " + error);
    // Names the user gave stay relative to where the command was run.
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (ec) die(1, "cannot tell the current folder: " + ec.message());
    o.record = pathFromFolder(here, o.record);
    o.saveFolder = here;
  }
  catchQuitSignals();

  if (!o.record.empty()) {
    // A GIF's unfinished file beside its target goes with any signal that ends the process.
    runOnFatalSignal(scratchRemoveAllFromSignal);
    std::string error;
    // An MP4 carries the monitor's shape of a pixel, as the window shows it.
    RecordSettings settings;
    settings.pixelAspect = [monitor = o.monitor](std::uint8_t misc, int& num, int& den) {
      const MonitorAspect aspect = monitorPixelAspect(monitor, misc);
      num = aspect.num;
      den = aspect.den;
    };
    recorder = Recorder::open(o.record, error, settings);
    if (!recorder) die(1, "cannot record: " + error);
  }
  if (!o.picture.empty()) {
    std::string error;
    if (!pictureFolderEnter(pictureToPcx(picture), error)) die(1, error);
  }
  try {
    host = chooseHost(o);
  } catch (const std::bad_alloc&) {
    die(1, "cannot start: out of memory");
  }

  machineAttach(host.get());
  machineSetRecorder(recorder.get());
  machineSetFps(o.fps);
  machineSetFpsFromDisplay(o.fpsFromDisplay);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}
