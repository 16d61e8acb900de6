#pragma once
// The log lines of the leftovers found in place of the component's own files (platform/ZoneFile.h).
#include <string>

#include "platform/ZoneFile.h"

namespace leftoverlog {
// A warning for a leftover removed; an error report, naming what to remove, for one left.
void logLeftover(const std::string& path, platform::Leftover kind, bool removed);
}  // namespace leftoverlog
