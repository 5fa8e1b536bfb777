#include "platform/hosts.h"

std::unique_ptr<Host> makeTerminalHost(const Options&, std::string& error) {
  error = "the terminal display is not built yet";
  return nullptr;
}
