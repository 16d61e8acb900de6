/*
 * Multiplies the available block count from statvfs by the fragment size; bytes is written only
 * when the call succeeds.
 */
#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

#include "platform/LastError.h"

namespace platform {

bool freeBytes(const std::string& path, uint64_t& bytes) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return failWithErrnoOnPath(path);
  bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  return true;
}

}  // namespace platform
