#include "platform/PositionalFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/RegularFile.h"

namespace platform {

PositionalFile::PositionalFile(const std::string& path) {
  struct stat st;
  m_fd = openRegularFile(path, st);
  if (m_fd >= 0) m_size = static_cast<uint64_t>(st.st_size);
}

PositionalFile::~PositionalFile() {
  if (m_fd >= 0) ::close(m_fd);
}

int64_t PositionalFile::readAt(uint64_t offset, char* data, size_t size) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      failWithErrno();
      return -1;
    }
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace platform
