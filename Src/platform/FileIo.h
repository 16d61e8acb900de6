#pragma once
// The small steps the file services of the seam share; not a contract for the layers above.
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

// What Windows calls a read-only file: a file (never a directory or a link) whose owner write
// bit is off.
bool isReadOnlyFile(const struct stat& st);
// Writes all of data, resuming after a signal; false with errno set.
bool writeAll(int fd, const char* data, size_t size);
// Flushes the directory that holds path, so that a rename or a new name in it is on the disk;
// a directory that cannot be opened is left as it is.
void syncDirectoryOf(const std::string& path);

}  // namespace platform
