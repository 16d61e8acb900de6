#pragma once
// A system file descriptor that closes itself: the seam's own files are held by it.
#include <sys/stat.h>

#include <utility>

namespace platform {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Hands the descriptor over to a new owner.
  int release() { return std::exchange(m_fd, -1); }
  // Closes now, so that a late write error is seen.
  bool close();
  // Switches the descriptor back to blocking (an open that must not wait for a FIFO's other end
  // used O_NONBLOCK); false with the last error set.
  bool blocking() const;
  // True for a regular file, switched back to blocking; false with the last error set otherwise
  // (5 for anything but a regular file). st receives what the descriptor is.
  bool regularAndBlocking(struct stat& st) const;

 private:
  int m_fd;
};

}  // namespace platform
