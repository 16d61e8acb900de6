#pragma once
// Deleting a file, creating and removing a directory, with the meanings Windows gives them. Every
// call that fails returns false and leaves the reason in the last error (LastError.h).
#include <string>

namespace platform {

// Fails with 5 on a file whose owner write bit is off (read-only) and on a directory.
bool deleteFile(const std::string& path);
// Fails with 183 when the path exists, with 3 when the parent is missing.
bool createDirectory(const std::string& path);
// Fails with 145 unless the directory is empty.
bool removeDirectory(const std::string& path);

}  // namespace platform
