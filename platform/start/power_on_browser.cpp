// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read as
// on a desktop (command_line.h); the browser host shows the machine. Before
// main, the page hands over the picture, which becomes the program's
// test.pcx (test_pcx.h). Recording to files is not part of the web build.
#include <cstdlib>
#include <memory>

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
}

}  // namespace

void pcStart(int argc, char** argv) {
  // A page writes no files and is its own display: --record, --display,
  // --scale and --terminal are refused as the command line is read.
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
