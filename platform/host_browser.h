// The browser page as the machine's host (web builds only).
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/options.h"

std::unique_ptr<Host> makeBrowserHost(const Options& options);
