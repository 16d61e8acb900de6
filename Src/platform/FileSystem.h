#pragma once
// File and directory services with the meanings the component relies on. Every call that
// fails returns false and leaves the reason in the last error (LastError.h).
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Fails with 5 on a file whose owner write bit is off (read-only) and on a directory.
bool deleteFile(const std::string& path);
// Fails with 183 when the path exists, with 3 when the parent is missing.
bool createDirectory(const std::string& path);
// Fails with 145 unless the directory is empty.
bool removeDirectory(const std::string& path);

enum MoveFlags : uint32_t { kMoveReplaceExisting = 0x1, kMoveWriteThrough = 0x8 };
// Moves a file or a whole directory. With kMoveReplaceExisting an existing destination file is
// replaced (a read-only one, or a directory, makes the move fail with 5); without it an existing
// destination fails with 183. Across file systems the file or the whole tree is copied (modes,
// times and symbolic links kept), then the source deleted; the working zones may well lie on
// different file systems. kMoveWriteThrough returns only once the move is on the disk.
bool moveFileEx(const std::string& source, const std::string& destination, uint32_t flags);
// moveFileEx without replace.
bool moveFile(const std::string& source, const std::string& destination);

enum class CopyProgress { Continue, Cancel };
using CopyProgressRoutine = CopyProgress (*)(uint64_t totalSize, uint64_t transferred, void* userData);
// Chunked copy calling the routine (when given) once before the first chunk and after each chunk;
// the copy keeps the source's permission bits and last-write time. An existing destination is
// replaced, unless it is read-only or a directory (5) or the source itself (32); the destination
// is a zone's file (ZoneFile.h): a link or a FIFO under its name is replaced. A Cancel answer
// stops the copy, removes the partial destination and fails with 1235.
bool copyFileWithProgress(const std::string& source, const std::string& destination, CopyProgressRoutine routine,
                          void* userData);
// The source of a copy, and a file opened by openRegularFileForReading, must be a regular file
// (through symbolic links): a FIFO, a device or a directory fails with 5 at once, without
// waiting for a FIFO's writer.
// A regular file opened for binary reading; nullptr on failure.
std::FILE* openRegularFileForReading(const std::string& path);

// The size of a regular file (through symbolic links); false for anything else or a missing path.
bool regularFileSize(const std::string& path, uint64_t& size);
// Renames source over destination, a file replaced in one step, when both lie on one file system;
// false otherwise (17 across file systems), nothing copied.
bool renameOver(const std::string& source, const std::string& destination);
// renameOver, only where nothing lies at the destination: false with 183 when something does, and
// false as well on a file system that cannot check it in the same step.
bool renameIntoFreePlace(const std::string& source, const std::string& destination);

enum class AppendResult { Appended, ReadFailed, WriteFailed };
// Appends what the source holds from its position on to the end of the destination, in the
// kernel where the file systems allow it (copy_file_range), else through a read and write loop.
// Neither stream may hold buffered input; the destination's buffered output is written first.
// The destination's descriptor is no longer in append mode afterwards: close it, or write only
// at its end.
AppendResult appendStream(std::FILE* source, std::FILE* destination);

// Read-only on files only (means nothing for a directory); never touches other mode bits.
bool setReadOnly(const std::string& path, bool readOnly);
// Applies a Windows attribute set: only the read-only bit has an effect here.
bool setFileAttributes(const std::string& path, uint32_t attributes);
// Applies stored Unix permission bits: execute bits are kept, never setuid, setgid or sticky,
// nothing beyond the process umask. A directory always keeps its owner's rwx, so that the
// component can still fill and empty it.
bool applyUnixMode(const std::string& path, uint32_t mode);
// Windows file time: 100-ns intervals since 1601-01-01 UTC.
bool setLastWriteTime(const std::string& path, uint64_t fileTime);
uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

// Replaces the file's content at once: written to path + ".tmp" in the same directory, flushed
// to the disk, then renamed over the file, so that a crash leaves the old content or the new one,
// never a mix. The file keeps its permission bits (a new one gets 0666 less the umask). The file
// is the name itself, a zone's file (ZoneFile.h): a link, a FIFO or an empty directory under the
// name or under its ".tmp" is a leftover, replaced; a directory that holds files fails with 5. A
// read-only file (owner write bit off) is left as it was and fails with 5.
bool writeFileAtomically(const std::string& path, const std::string& content);

// True when the path itself, not what a symbolic link there leads to, is a regular file.
bool isRegularFileItself(const std::string& path);
// Creates a regular file holding content where nothing lies at the path yet: anything found there,
// a symbolic link or a FIFO included, fails with 183 and is neither followed nor opened. A write that
// fails removes the new file again.
bool createRegularFile(const std::string& path, const std::string& content);

// True when the path names the root directory, however it is spelt ("/", "//", "/.", "/..", "/./",
// a relative path from "/", a symbolic link to it): links are resolved as far as the path exists,
// and what does not exist is normalised by its text. False for an empty path.
bool isRootDirectory(const std::string& path);

bool getCurrentDirectory(std::string& directory);
// The current directory is the whole process's: the component itself never changes it, since a
// host's other threads resolve their relative paths against it.
bool setCurrentDirectory(const std::string& directory);

}  // namespace platform
