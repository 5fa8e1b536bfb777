// The reason a build gives for a part it was configured without.
#include "base/unavailable.h"

std::string notBuiltReason(const char* what, const char* library) {
  return std::string("this build ") + what + ": " + library +
         " was not found when it was configured";
}
