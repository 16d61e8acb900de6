#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/LastError.h"
#include "platform/RealPath.h"
#include "platform/ZoneFile.h"

namespace platform {

namespace {

constexpr size_t kPidTextCapacity = 32;

int64_t pidWrittenIn(int fd) {
  char text[kPidTextCapacity] = {};
  const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
  if (read <= 0) return 0;
  return std::strtoll(text, nullptr, 10);
}

// The holder's pid replaces what an earlier holder wrote.
void writeOwnPid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(const std::string& path, int64_t& holder) {
  holder = 0;
  const int fd = openZoneFile(path, ZoneAccess::Update, 0644);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    holder = pidWrittenIn(fd);
    ::close(fd);
    setLastError(kErrorSharingViolation);
    return nullptr;
  }
  writeOwnPid(fd);
  return std::unique_ptr<FileLock>(new FileLock(fd, resolvedPath(path)));
}

int64_t FileLock::holderOf(const std::string& path) {
  // Never waiting for a FIFO's writer: such a leftover holds no pid.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  int64_t holder = 0;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    holder = pidWrittenIn(fd);
  }
  ::close(fd);
  return holder;
}

FileLock::FileLock(int fd, std::string resolved) : m_fd(fd), m_resolvedPath(std::move(resolved)) {}

FileLock::~FileLock() { ::close(m_fd); }

bool FileLock::locks(const std::string& path) const { return resolvedPath(path) == m_resolvedPath; }

}  // namespace platform
