#pragma once
// Room left on a file system.
#include <cstdint>
#include <string>

namespace platform {

// What a check of the room keeps free beyond what it admits: the state file, the log, the
// directories and the blocks of the files written meanwhile.
inline constexpr uint64_t kReservedBytes = uint64_t{16} << 20;

// The bytes an unprivileged process may still write on the file system that holds path (a file
// or a directory). False when the file system cannot be asked (the last error says why).
bool freeBytes(const std::string& path, uint64_t& bytes);
// Whether wanted more bytes on the file system of path would leave kReservedBytes free; room
// receives its free bytes. True when the file system cannot be asked: it then bounds nothing.
bool leavesReserve(const std::string& path, uint64_t wanted, uint64_t& room);
// Whether the two paths (files or directories) are on one file system, where a move is a rename.
// False when either cannot be asked.
bool onSameFileSystem(const std::string& first, const std::string& second);

}  // namespace platform
