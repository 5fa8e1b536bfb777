// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read as
// on a desktop (command_line.h); the browser host shows the machine. Before
// main, the page hands over the picture, which becomes the program's
// test.pcx (test_pcx.h). Recording to files is not part of the web build.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hosts/browser/browser.h"
#include "machine/machine.h"
#include "platform/pc.h"
#include "start/command_line.h"
#include "start/test_pcx.h"

namespace {

std::unique_ptr<Host> host;

// Runs after main returns: the host lets go of the page's events.
void powerOff() {
  machineAttach(nullptr);
  host.reset();
  testPcxHintIfMissing();
  testPcxNoteUnused();
}

}  // namespace

void pcStart(int argc, char** argv) {
  // A page writes no files and is its own display: --record, --display,
  // --scale, --terminal and --fullscreen are refused as the command line is
  // read (the page leaves them out, saying so, before it runs main).
  Options o = readCommandLine(argc, argv, OptionsFor::Page);
  testPcxChoose(o);
  testPcxInsert();
  host = makeBrowserHost(hostSettingsFor(o));
  machineAttach(host.get());
  machineSetFps(o.fps);
  machineSetFpsFromDisplay(o.fpsFromDisplay);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}

// What the page asks of each option of its address before a run: what the
// program would refuse in it, so that the page names it and leaves it out,
// and the run goes on with the rest. Null where the option is good.
extern "C" EMSCRIPTEN_KEEPALIVE const char* browserOptionProblem(const char* word) {
  static std::string problem;
  problem = optionProblem(word, OptionsFor::Page);
  return problem.empty() ? nullptr : problem.c_str();
}
