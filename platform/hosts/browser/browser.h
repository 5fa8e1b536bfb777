// The browser page as the machine's host (web builds only).
#pragma once

#include <memory>

#include "hosts/hosts.h"
#include "machine/host.h"

std::unique_ptr<Host> makeBrowserHost(const HostSettings& settings);
