// The hosts the machine can be shown in.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/host.h"
#include "platform/start/options.h"

// Shows nothing and reads no keys: for recording and scripted runs.
std::unique_ptr<Host> makeNullHost();

// A window (SDL2). Null with a reason when no window can be opened.
std::unique_ptr<Host> makeWindowHost(const Options& options, std::string& error);

// The terminal on standard output. Null with a reason when it is not usable.
std::unique_ptr<Host> makeTerminalHost(const Options& options, std::string& error);
