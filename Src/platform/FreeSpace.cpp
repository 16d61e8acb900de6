/*
 * Asks statvfs for the room on a file system and compares device numbers to tell whether two paths
 * share one.
 */
#include "platform/FreeSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/LastError.h"

namespace platform {

bool freeBytes(const std::string& path, uint64_t& bytes) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return failWithErrnoOnPath(path);
  bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  return true;
}

bool leavesReserve(const std::string& path, uint64_t wanted, uint64_t& room) {
  if (!freeBytes(path, room)) return true;
  // The first test keeps the unsigned subtraction from wrapping: with 10 MiB free, room -
  // kReservedBytes would become enormous and admit almost any request.
  return room >= kReservedBytes && room - kReservedBytes >= wanted;
}

bool onSameFileSystem(const std::string& first, const std::string& second) {
  struct stat a {
  }, b{};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace platform
