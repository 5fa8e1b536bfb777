// The choice of host from what was asked for and what this machine has.
#include "start/host_choice.h"

HostPlan planHosts(Display display, bool haveDisplay, bool stdoutIsTerminal, bool scripted) {
  HostPlan plan;
  switch (display) {
    case Display::None:
      plan.steps = {{HostKind::Null, ""}};
      return plan;
    case Display::Window:
      plan.steps = {{HostKind::Window, ""}};
      plan.askedByName = true;
      return plan;
    case Display::Terminal:
      plan.steps = {{HostKind::Terminal, ""}};
      plan.askedByName = true;
      return plan;
    case Display::Auto:
      break;
  }
  plan.steps.push_back({HostKind::Window,
                        haveDisplay ? "" : "no display (DISPLAY and WAYLAND_DISPLAY are not set)"});
  plan.steps.push_back(
      {HostKind::Terminal, stdoutIsTerminal ? "" : "standard output is not a terminal"});
  plan.nullAtLast = scripted;  // a scripted run needs no one to watch it
  return plan;
}
