#pragma once
// Regular files, told from whatever else may lie under a name. Every call that fails leaves the
// reason in the last error (LastError.h).
#include <cstdint>
#include <cstdio>
#include <string>

struct stat;

namespace platform {

// A regular file (through symbolic links) opened for reading: its descriptor, st what it is; -1
// with the last error set. Anything else fails with 5 at once, as a directory does on Windows:
// a FIFO would block the open until a writer came and a device such as /dev/zero never ends.
int openRegularFile(const std::string& path, struct stat& st);
// The same as a C stream for binary reading; nullptr on failure.
std::FILE* openRegularFileForReading(const std::string& path);

// The size of a regular file (through symbolic links); false for anything else or a missing path.
bool regularFileSize(const std::string& path, uint64_t& size);

// True when the path itself, not what a symbolic link there leads to, is a regular file.
bool isRegularFileItself(const std::string& path);
// Creates a regular file holding content where nothing lies at the path yet: anything found there,
// a symbolic link or a FIFO included, fails with 183 and is neither followed nor opened. A write that
// fails removes the new file again.
bool createRegularFile(const std::string& path, const std::string& content);

}  // namespace platform
