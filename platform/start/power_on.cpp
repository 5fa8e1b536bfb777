// Power-on of the emulated PC: settings from the command line, the host that
// shows the machine, the recorder, and a clean power-off when the program ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/fatal_signals.h"
#include "base/status_line.h"
#include "hosts/hosts.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/monitor.h"
#include "platform/pc.h"
#include "record/names.h"
#include "record/recorder.h"
#include "record/scratch.h"
#include "start/command_line.h"
#include "start/host_choice.h"
#include "start/options.h"
#include "start/progress.h"
#include "start/test_pcx.h"

namespace {

std::unique_ptr<Host> host;
std::unique_ptr<Recorder> recorder;
std::unique_ptr<RecordingProgress> progress;  // between the machine and the recorder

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
// Which were closed, a bit each (1 << the descriptor), for "-" to refuse.
unsigned openClosedStandardStreams() {
  unsigned closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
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
  const int sig = quitSignal ? int{quitSignal} : keyboardInterruptRequested() ? SIGINT : 0;
  if (!sig) return;
  std::fflush(nullptr);
  testPcxRemove();  // the exit handlers after this one do not run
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

// Runs after main returns: the host lets go of the window or the terminal,
// and the recording is completed. A host that could not go on, or a
// recording that could not be written, is a failed run (status 1); a run that
// a quit signal ended ends by that signal all the same.
void powerOff() {
  machineAttach(nullptr);
  machineSetRecorder(nullptr);
  if (progress) progress->clear();  // what is said below goes on lines of its own
  const std::string hostFailure = host ? host->failure() : std::string();
  host.reset();
  testPcxHintIfMissing();  // on the terminal given back
  testPcxNoteUnused();
  bool failed = false;
  if (!hostFailure.empty()) {
    std::fprintf(stderr, "%s: %s\n", machineProgramName(), hostFailure.c_str());
    failed = true;
  }
  if (recorder) {
    std::string error;
    if (progress) progress->say("completing the file");
    const bool ok = recorder->finish(machineSeconds(), error);
    if (progress) progress->clear();
    recorder.reset();
    if (!ok) {
      std::fprintf(stderr, "%s: recording failed: %s\n", machineProgramName(), error.c_str());
      failed = true;
    }
  }
  endByQuitSignal();  // an interrupted run stays interrupted, failed or not
  if (failed) {
    std::fflush(stdout);
    testPcxRemove();  // _Exit skips the exit handlers
    std::_Exit(1);
  }
}

// The run shows nothing: no host found, or none asked for.
bool headless = false;
// The terminal shows the run: standard error is no place for a progress line.
bool onTerminal = false;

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
        headless = true;
        return makeNullHost();
      case HostKind::Window:
        if (auto h = makeWindowHost(settings, error)) return h;
        if (plan.askedByName) die(1, "cannot open a window: " + error);
        tried = true;
        note("cannot open a window: " + error);
        break;
      case HostKind::Terminal:
        if (auto h = makeTerminalHost(settings, error)) {
          onTerminal = true;
          return h;
        }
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
    headless = true;
    return makeNullHost();
  }
  die(1, why + "; use --display none to run without a picture");
}

}  // namespace

void pcStart(int argc, char** argv) {
  Options o = readCommandLine(argc, argv, OptionsFor::Desktop);
  // "-" for a stream the program was started without (<&-, >&-): nothing to
  // read, nowhere to write, however /dev/null stands in for it now.
  const unsigned closed = openClosedStandardStreams();
  if ((closed & (1u << STDIN_FILENO)) && o.picture == "-")
    die(1, "cannot show standard input: it is closed");
  if ((closed & (1u << STDOUT_FILENO)) && recordDescriptorOf(o.record) == STDOUT_FILENO)
    die(1, "cannot record: standard output is closed");
  // The picture, converted before anything is shown, and then offered to
  // the program as its test.pcx. Ctrl-C, SIGTERM and SIGHUP keep their
  // default action until it is done, so that they end a long conversion at
  // once: nothing is shown, recorded or made on disk yet that would need
  // giving back.
  const std::string recordAsGiven = o.record;
  testPcxChoose(o);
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
  testPcxInsert();
  try {
    host = chooseHost(o);
  } catch (const std::bad_alloc&) {
    die(1, "cannot start: out of memory");
  }

  machineAttach(host.get());
  if (recorder) {
    progress = std::make_unique<RecordingProgress>(*recorder, recordAsGiven, o.frames,
                                                   isatty(STDERR_FILENO) && !onTerminal);
    runOnFatalSignal(statusLineClear);  // before the shell's word on the signal
    machineSetRecorder(progress.get());
  }
  // A run that no one watches and --frames ends goes as fast as it can: its
  // recording keeps the machine's times all the same.
  machineSetFps(headless && o.frames >= 0 && !o.fpsGiven ? 0 : o.fps);
  machineSetFpsFromDisplay(o.fpsFromDisplay);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}
