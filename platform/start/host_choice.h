// Which host shows the machine: a pure function of what was asked for and
// what there is, so that the choice can be tested without opening anything.
#pragma once

#include <string>
#include <vector>

#include "start/options.h"

enum class HostKind { Null, Window, Terminal };

struct HostStep {
  HostKind kind;
  std::string skippedBecause;  // empty: try this host
  bool operator==(const HostStep&) const = default;
};

struct HostPlan {
  std::vector<HostStep> steps;  // in turn; the first host that opens shows the machine
  bool askedByName = false;     // --display named the host: its failure is the message
  bool nullAtLast = false;      // none opened: the run goes on unseen
};

// `display` as --display gives it; `haveDisplay`: DISPLAY or WAYLAND_DISPLAY
// is set; `stdoutIsTerminal`; `scripted`: --frames runs the keyboard.
HostPlan planHosts(Display display, bool haveDisplay, bool stdoutIsTerminal, bool scripted);
