#pragma once
// Copies of files and streams. Every call that fails returns false and leaves the reason in the
// last error (LastError.h).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ChunkCopier.h"

namespace platform {

enum class CopyProgress { Continue, Cancel };
using CopyProgressRoutine = CopyProgress (*)(uint64_t totalSize, uint64_t transferred, void* userData);

struct CopyOptions {
  CopyProgressRoutine routine = nullptr;
  void* userData = nullptr;
  bool exclusive = false;  // the destination must not exist yet (183 when it does)
  bool sync = false;       // on the disk before returning
  // The kernel's copy to try first; null for the system's (a test refuses it).
  const KernelCopy* kernel = nullptr;
};
// Copies one regular file's content, permission bits and last-write time, calling the routine
// (when given) once before the first chunk and after each chunk. The source must be a regular
// file (RegularFile.h). Where the file system shares blocks between files the copy is a reflink,
// reported to the routine as one chunk; elsewhere the kernel copies (ChunkCopier.h). Unless exclusive, an existing
// destination is replaced, unless it is read-only or a directory (5) or the source itself (32); the destination is a
// zone's file (ZoneFile.h): a link or a FIFO under its name is replaced. A Cancel answer fails with 1235. Whatever goes
// wrong after the destination was opened removes the destination again.
bool copyRegularFile(const std::string& source, const std::string& destination, const CopyOptions& options);
// copyRegularFile with a progress routine, replacing the destination.
bool copyFileWithProgress(const std::string& source, const std::string& destination, CopyProgressRoutine routine,
                          void* userData);

enum class AppendResult { Appended, ReadFailed, WriteFailed };
// Appends what the source holds from its position on to the end of the destination, in the
// kernel where the file systems allow it (copy_file_range), else through a read and write loop.
// Neither stream may hold buffered input; the destination's buffered output is written first.
// The destination's descriptor is no longer in append mode afterwards: close it, or write only
// at its end.
AppendResult appendStream(std::FILE* source, std::FILE* destination, const KernelCopy& kernel = systemKernelCopy());

}  // namespace platform
