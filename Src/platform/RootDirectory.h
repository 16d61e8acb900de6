#pragma once
// The root directory, however a path names it.
#include <string>

namespace platform {

// True when the path names the root directory, however it is spelt ("/", "//", "/.", "/..", "/./",
// a relative path from "/", a symbolic link to it): links are resolved as far as the path exists,
// and what does not exist is normalised by its text. False for an empty path.
bool isRootDirectory(const std::string& path);

}  // namespace platform
