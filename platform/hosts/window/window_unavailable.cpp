// Stands in for the window host in a build without SDL2: auto choice falls
// back to the terminal, and --display window says why it cannot.
#include "base/unavailable.h"
#include "hosts/hosts.h"

std::unique_ptr<Host> makeWindowHost(const HostSettings&, std::string& error) {
  error = notBuiltReason("has no window host", "SDL2", "SDL2");
  return nullptr;
}
