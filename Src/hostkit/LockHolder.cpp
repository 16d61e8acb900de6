/*
 * Records a process id in a lock file and reads it back when the lock proves to be held.
 */
#include "hostkit/LockHolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace ondravel::hostkit {

namespace {
constexpr size_t kPidTextCapacity = 32;
}  // namespace

void writeOwnPid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // Without the truncation, "99" written over "12345" would leave "99\n45\n".
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

int64_t pidWrittenIn(int fd) {
  char text[kPidTextCapacity] = {};
  const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
  if (read <= 0) return 0;
  return std::strtoll(text, nullptr, 10);
}

int64_t lockHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  int64_t holder = 0;
  // A shared lock is refused only while another open file holds an exclusive one; if granted, the
  // close releases it.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) holder = pidWrittenIn(fd);
  ::close(fd);
  return holder;
}

}  // namespace ondravel::hostkit
