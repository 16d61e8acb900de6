/*
 * Changes permission bits and modification times by path, and converts Unix times to 100-ns ticks
 * since 1601. The mode setters call stat first, since the new mode depends on the current one or
 * on the path being a directory. Links are followed, so a link's target is what changes.
 */
#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/DirectorySearch.h"
#include "platform/LastError.h"

namespace platform {

namespace {

constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

// The mask belongs to the whole process, so reading it from the status file avoids the brief
// change other threads could notice.
mode_t processUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Older kernels do not show it: read it the only other way there is.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

bool setReadOnly(const std::string& path, bool readOnly) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  if (S_ISDIR(st.st_mode)) return true;
  // Clears all three write bits but gives back only the owner's: 0664 becomes 0444, then 0644.
  const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  if (::chmod(path.c_str(), mode & 07777) != 0) return failWithErrnoOnPath(path);
  return true;
}

bool setFileAttributes(const std::string& path, uint32_t attributes) {
  return setReadOnly(path, (attributes & kAttributeReadOnly) != 0);
}

bool applyUnixMode(const std::string& path, uint32_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  // With a umask of 022, a stored 04777 gives 0755.
  mode_t permissions = static_cast<mode_t>(mode) & 0777 & ~processUmask();
  if (S_ISDIR(st.st_mode)) permissions |= S_IRWXU;
  if (::chmod(path.c_str(), permissions) != 0) return failWithErrnoOnPath(path);
  return true;
}

bool setLastWriteTime(const std::string& path, uint64_t fileTime) {
  const int64_t ticks = static_cast<int64_t>(fileTime) - kFileTimeEpochOffsetSeconds * kFileTimeTicksPerSecond;
  int64_t seconds = ticks / kFileTimeTicksPerSecond;
  int64_t remainder = ticks % kFileTimeTicksPerSecond;
  // Division truncates toward zero, but tv_nsec may not be negative: tick -1 becomes second -1
  // plus 9999999 ticks.
  if (remainder < 0) {
    remainder += kFileTimeTicksPerSecond;
    --seconds;
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(remainder * 100);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return failWithErrnoOnPath(path);
  return true;
}

uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  return static_cast<uint64_t>((seconds + kFileTimeEpochOffsetSeconds) * kFileTimeTicksPerSecond + nanoseconds / 100);
}

}  // namespace platform
