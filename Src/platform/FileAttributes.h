#pragma once
// The attributes and times of files. Every call that fails returns false and leaves the reason in
// the last error (LastError.h).
#include <cstdint>
#include <string>

namespace platform {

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

}  // namespace platform
