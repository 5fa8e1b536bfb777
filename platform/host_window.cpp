#include "platform/hosts.h"

std::unique_ptr<Host> makeWindowHost(const Options&, std::string& error) {
  error = "the window display is not built yet";
  return nullptr;
}
