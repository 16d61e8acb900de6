#pragma once
// Saving a file whole or not at all.
#include <string>

namespace platform {

// Replaces the file's content at once: written to path + ".tmp" in the same directory, flushed
// to the disk, then renamed over the file, so that a crash leaves the old content or the new one,
// never a mix. The file keeps its permission bits (a new one gets 0666 less the umask). The file
// is the name itself, a zone's file (ZoneFile.h): a link, a FIFO or an empty directory under the
// name or under its ".tmp" is a leftover, replaced; a directory that holds files fails with 5. A
// read-only file (owner write bit off) is left as it was and fails with 5. False with the last
// error set (LastError.h).
bool writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace platform
