#pragma once
// Room left on a file system.
#include <cstdint>
#include <string>

namespace platform {

// The bytes an unprivileged process may still write on the file system that holds path (a file
// or a directory). False when the file system cannot be asked (the last error says why).
bool freeBytes(const std::string& path, uint64_t& bytes);

}  // namespace platform
