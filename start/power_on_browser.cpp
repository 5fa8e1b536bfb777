// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read by
// the same parser as on a desktop; the browser host shows the machine.
// Recording to files is not part of the web build.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hosts/browser/browser.h"
#include "machine/machine.h"
#include "machine/script.h"
#include "platform/pc.h"
#include "start/command_line.h"

namespace {

std::unique_ptr<Host> host;

// Runs after main returns: the host lets go of the page's events.
void powerOff() {
  machineAttach(nullptr);
  host.reset();
}

}  // namespace

void pcStart(int argc, char** argv) {
  // A page writes no files: --record is refused as the command line is read.
  const Options o = readCommandLine(argc, argv, false);
  host = makeBrowserHost(hostSettingsFor(o));
  machineAttach(host.get());
  machineSetFps(o.fps);
  machineSetFpsFromDisplay(o.fpsFromDisplay);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}
