// The name a program speaks by in its messages: the one it was run by, as the
// machine's own messages have it (rotozoom-tunnel, not its folder's path).
#pragma once

#include <cstring>

inline const char* programName(const char* argv0) {
  if (!argv0 || !*argv0) return "rotozoom";
  const char* slash = std::strrchr(argv0, '/');
  return slash && slash[1] ? slash + 1 : argv0;
}
