// The browser page as the machine's host (web builds only).
#pragma once

#include <memory>

#include "machine/host.h"
#include "hosts/hosts.h"

std::unique_ptr<Host> makeBrowserHost(const HostSettings& settings);
