// The browser page as the machine's host (web builds only).
#pragma once

#include <memory>

#include "platform/machine/host.h"
#include "platform/hosts/hosts.h"

std::unique_ptr<Host> makeBrowserHost(const HostSettings& settings);
