#pragma once
// The process's current directory. Both calls return false with the last error set on failure
// (LastError.h).
#include <string>

namespace platform {

bool getCurrentDirectory(std::string& directory);
// The current directory is the whole process's: the component itself never changes it, since a
// host's other threads resolve their relative paths against it.
bool setCurrentDirectory(const std::string& directory);

}  // namespace platform
