#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"
#include "platform/FileIo.h"
#include "platform/LastError.h"

namespace platform {

int openRegularFile(const std::string& path, struct stat& st) {
  // O_NONBLOCK lets the open of a FIFO return at once.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    failWithErrnoOnPath(path);
    return -1;
  }
  return fd.regularAndBlocking(st) ? fd.release() : -1;
}

std::FILE* openRegularFileForReading(const std::string& path) {
  struct stat st;
  FileDescriptor fd(openRegularFile(path, st));
  if (!fd.valid()) return nullptr;
  std::FILE* file = ::fdopen(fd.get(), "rb");
  if (!file) {
    failWithErrno();
    return nullptr;
  }
  fd.release();
  return file;
}

bool regularFileSize(const std::string& path, uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  if (!S_ISREG(st.st_mode)) return failWith(kErrorAccessDenied);
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool isRegularFileItself(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool createRegularFile(const std::string& path, const std::string& content) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));
  if (!fd.valid()) return failWithErrnoOnPath(path);
  struct stat st;
  if (!fd.regularAndBlocking(st)) return false;
  if (writeAll(fd.get(), content.data(), content.size()) && fd.close()) return true;
  const bool failed = failWithErrno();
  ::unlink(path.c_str());
  return failed;
}

}  // namespace platform
