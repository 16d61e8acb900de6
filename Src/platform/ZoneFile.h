#pragma once
// The files the component creates, empties, appends to, resumes or reads back in its working
// zones, where others may be able to write. Such a file is opened without following a symbolic
// link and without waiting (the open of a FIFO would wait for its other end), and used only when
// the descriptor is a regular file, or a character device: only the administrator can make a
// device node, and /dev/full or /dev/null stand in for a file on purpose.
//
// Anything else found under the name is a leftover. What any user can plant (a link, dangling or
// not, a FIFO, a socket) is removed and the open tried once more. A directory or a block device
// is never removed: the open is refused with 5 and the leftover stays, for someone to remove. The
// leftover notice hears of every leftover, removed or left.
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

enum class ZoneAccess {
  Read,    // an existing file, read from its start
  Write,   // created, or emptied once it proved a file
  Append,  // created, or written at its end
  Update,  // created, or kept as it is, read and written
};

enum class Leftover { Link, Fifo, Socket, Directory, Device };
// Told of a leftover at path: removed, or left where it is (the open then refused).
using LeftoverNotice = void (*)(const std::string& path, Leftover kind, bool removed);
// The notice of the whole process; none at first.
void setLeftoverNotice(LeftoverNotice notice);

// The descriptor (close-on-exec, blocking reads and writes), or -1 with the last error set. A new
// file gets createMode less the umask.
int openZoneFile(const std::string& path, ZoneAccess access, uint32_t createMode = 0666);
// The same as a C stream (binary; appending for Append); nullptr with the last error set.
std::FILE* openZoneStream(const std::string& path, ZoneAccess access);

// Sets the size of the file a zone stream writes, through its descriptor (never through its name,
// where a link may stand by now); the stream's buffered output is written first.
bool resizeZoneStream(std::FILE* stream, uint64_t size);

// Writes all of data at offset of a zone file's descriptor (pwrite: its position stays), resuming
// after a signal; false with the last error set.
bool writeZoneFileAt(int fd, uint64_t offset, const char* data, size_t size);

// Frees the name of a leftover that can be removed (the notice told): true when nothing, or a
// regular file, lies under it by then; false with 5 for a directory or a device (told as well).
bool clearLeftover(const std::string& path);
// The size of the regular file under the name itself (a link is not followed); false for
// anything else or nothing.
bool zoneFileSize(const std::string& path, uint64_t& size);

}  // namespace platform
