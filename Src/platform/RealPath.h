#pragma once
// The real location a path names, for comparing directories whatever way they were written.
#include <string>

namespace platform {

// The absolute path with every symbolic link, "." and ".." resolved, as realpath gives it. A path
// that does not exist (yet) is resolved as creating its missing levels would make it: each existing
// level by the system, each missing one as text (nothing that does not exist can be a link), so
// that it compares by its nearest existing ancestor; a ".." back into existing levels is followed
// by the system again. A relative path starts from the current directory; only '/' separates (a
// '\' is part of a name, as for the system calls). Empty for an empty path, or for a relative one
// when the current directory cannot be read.
std::string resolvedPath(const std::string& path);

// True when directory is path itself or one of its ancestors; both are resolved paths.
bool isSameOrAncestor(const std::string& directory, const std::string& path);

}  // namespace platform
