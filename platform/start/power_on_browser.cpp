// Power-on in a browser page. The page hands its address options to the
// program as a command line (?monitor=4:3 arrives as --monitor=4:3), read by
// the same parser as on a desktop; the browser host shows the machine.
// Recording to files is not part of the web build.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/hosts/browser/browser.h"
#include "platform/machine/machine.h"
#include "platform/machine/script.h"
#include "platform/start/options.h"
#include "platform/pc.h"
#include "platform/record/recorder.h"

namespace {

std::unique_ptr<Host> host;

// Runs after main returns: the host lets go of the page's events.
void powerOff() {
  machineAttach(nullptr);
  host.reset();
}

}  // namespace

// The parser asks whether a recording could be written; in a page it never can.
bool recordTargetValid(const std::string&, std::string& why) {
  why = "--record is not available in the browser";
  return false;
}

void pcStart(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "rotozoom: %s\n", parsed.error.c_str());
    std::exit(2);
  }
  const Options& o = parsed.options;
  if (o.help || o.version) {
    std::fputs((o.help ? usageText() : versionText()).c_str(), stdout);
    std::exit(0);
  }
  host = makeBrowserHost(hostSettingsFor(o));
  machineAttach(host.get());
  machineSetFps(o.fps);
  machineSetScript(o.frames);
  std::atexit(powerOff);
}
