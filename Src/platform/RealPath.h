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

// The absolute path of a directory that could be made current (it exists, is a directory, and may
// be searched), as the current directory would read once there: links and ".." resolved. False for
// anything else. The process's current directory is never changed, so that other threads' relative
// paths keep their meaning.
bool enterableDirectoryPath(const std::string& path, std::string& resolved);

// True when directory is path itself or one of its ancestors; both are resolved paths.
bool isSameOrAncestor(const std::string& directory, const std::string& path);

}  // namespace platform
