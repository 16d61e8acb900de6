#pragma once
// What to tell a user whose zones (EXTRACT, CIBLE) the component refused: the rules of the
// component's refusal, seen from the host with std::filesystem, so that the advice names the cause.
#include <string>

#include "HostConfiguration.h"

// What to do about refused zones, when the settings show it; empty otherwise. library: the path of
// the loaded component.
std::string zoneAdvice(const HostConfiguration& configuration, const std::string& library);
