/*
 * Holds a permission test, a complete write and a best-effort directory flush.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"
#include "platform/Paths.h"

namespace platform {

bool isReadOnlyFile(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than asked: 4 of 10 bytes leaves 6 to send from data + 4.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void syncDirectoryOf(const std::string& path) {
  const auto separator = lastSeparator(path);
  // "a" gives ".", "/a" gives "/" and "/b/a" gives "/b".
  const std::string directory =
      separator == std::string::npos ? "." : (separator == 0 ? "/" : path.substr(0, separator));
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace platform
