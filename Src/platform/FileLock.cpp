/*
 * Holds a flock through a descriptor kept open for the object's life; closing it lets the lock go.
 * A refused caller reads the holder's process id from the same file.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "hostkit/LockHolder.h"
#include "platform/LastError.h"
#include "platform/RealPath.h"
#include "platform/ZoneFile.h"

namespace platform {

std::unique_ptr<FileLock> FileLock::acquire(const std::string& path, int64_t& holder) {
  holder = 0;
  const int fd = openZoneFile(path, ZoneAccess::Update, 0644);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    holder = ondravel::hostkit::pidWrittenIn(fd);
    ::close(fd);
    setLastError(kErrorSharingViolation);
    return nullptr;
  }
  // Written only once the lock is held, so a refused process leaves the holder's id alone.
  ondravel::hostkit::writeOwnPid(fd);
  return std::unique_ptr<FileLock>(new FileLock(fd, resolvedPath(path)));
}

FileLock::FileLock(int fd, std::string resolved) : m_fd(fd), m_resolvedPath(std::move(resolved)) {}

FileLock::~FileLock() { ::close(m_fd); }

bool FileLock::locks(const std::string& path) const { return resolvedPath(path) == m_resolvedPath; }

}  // namespace platform
