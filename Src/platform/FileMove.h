#pragma once
// Moves and renames of files and directory trees. Every call that fails returns false and leaves
// the reason in the last error (LastError.h).
#include <cstdint>
#include <string>

namespace platform {

enum MoveFlags : uint32_t { kMoveReplaceExisting = 0x1, kMoveWriteThrough = 0x8 };
// Moves a file or a whole directory. With kMoveReplaceExisting an existing destination file is
// replaced (a read-only one, or a directory, makes the move fail with 5); without it an existing
// destination fails with 183. Across file systems the file or the whole tree is copied (modes,
// times and symbolic links kept), then the source deleted; the working zones may well lie on
// different file systems. kMoveWriteThrough returns only once the move is on the disk.
bool moveFileEx(const std::string& source, const std::string& destination, uint32_t flags);
// moveFileEx without replace.
bool moveFile(const std::string& source, const std::string& destination);

// Renames source over destination, a file replaced in one step, when both lie on one file system;
// false otherwise (17 across file systems), nothing copied.
bool renameOver(const std::string& source, const std::string& destination);
// renameOver, only where nothing lies at the destination: false with 183 when something does, and
// false as well on a file system that cannot check it in the same step.
bool renameIntoFreePlace(const std::string& source, const std::string& destination);

}  // namespace platform
