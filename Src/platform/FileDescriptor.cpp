/*
 * Closes one owned descriptor and checks or adjusts its state.
 */
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace platform {

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

bool FileDescriptor::close() {
  // Released first, so the destructor does not close the number again, even after a failure.
  const int fd = release();
  return ::close(fd) == 0;
}

bool FileDescriptor::regularAndBlocking(struct stat& st) const {
  if (::fstat(m_fd, &st) != 0) return failWithErrno();
  if (!S_ISREG(st.st_mode)) return failWith(kErrorAccessDenied);
  return blocking();
}

bool FileDescriptor::blocking() const {
  // Clears one flag and keeps the others, such as O_APPEND.
  const int flags = ::fcntl(m_fd, F_GETFL);
  return (flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) == 0) || failWithErrno();
}

}  // namespace platform
