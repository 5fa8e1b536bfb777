// Clean-ups that must run when a signal ends the process (Ctrl-\, a crash,
// an alarm, a broken pipe, ...): the terminal given back, a private folder
// removed. Shared by the hosts and power-on, so that one handler serves all.
#pragma once

// Runs `cleanup` (async-signal-safe, and safe to run more than once) when a
// signal that ends the process by default arrives, latest registered first;
// then the signal takes its course: whatever handled it before (a sanitizer's
// report, the default action) sees it. A signal ignored when the first
// clean-up was registered stays ignored. Registering the same one twice
// changes nothing.
void runOnFatalSignal(void (*cleanup)());
