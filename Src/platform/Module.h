#pragma once
// Paths of the running program and of the component's own file.
#include <string>

namespace platform {

std::string executablePath();
// Path of the shared object (or executable) that holds the given address.
std::string modulePath(const void* addressInModule);

}  // namespace platform
