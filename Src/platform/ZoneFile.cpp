#include "platform/ZoneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/FileDescriptor.h"
#include "platform/LastError.h"

namespace platform {

namespace {

std::atomic<LeftoverNotice> s_notice{nullptr};

void tell(const std::string& path, Leftover kind, bool removed) {
  if (const LeftoverNotice notice = s_notice.load(std::memory_order_acquire)) notice(path, kind, removed);
}

Leftover kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return Leftover::Link;
  if (S_ISFIFO(mode)) return Leftover::Fifo;
  if (S_ISSOCK(mode)) return Leftover::Socket;
  if (S_ISDIR(mode)) return Leftover::Directory;
  return Leftover::Device;
}

// What may stand for the file: a character device only the administrator made.
bool usable(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

int openFlags(ZoneAccess access) {
  // Never O_TRUNC: a file is emptied only once it proved a regular one.
  constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  switch (access) {
    case ZoneAccess::Read: return O_RDONLY | kAlways;
    case ZoneAccess::Write: return O_WRONLY | O_CREAT | kAlways;
    case ZoneAccess::Append: return O_WRONLY | O_CREAT | O_APPEND | kAlways;
    case ZoneAccess::Update: return O_RDWR | O_CREAT | kAlways;
  }
  return kAlways;
}

const char* streamMode(ZoneAccess access) {
  switch (access) {
    case ZoneAccess::Read: return "rb";
    case ZoneAccess::Write: return "wb";
    case ZoneAccess::Append: return "ab";
    case ZoneAccess::Update: return "r+b";
  }
  return "rb";
}

// One open: the file's descriptor, or -1 with the last error set; leftover says whether
// something else than a file lay under the name.
int openOnce(const std::string& path, ZoneAccess access, uint32_t createMode, bool& leftover) {
  FileDescriptor fd(::open(path.c_str(), openFlags(access), static_cast<mode_t>(createMode)));
  struct stat st;
  if (fd.valid() && ::fstat(fd.get(), &st) == 0 && usable(st.st_mode)) {
    if (access == ZoneAccess::Write && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0) {
      failWithErrno();
      return -1;
    }
    return fd.blocking() ? fd.release() : -1;
  }
  // A failed open of a link (ELOOP), a directory (EISDIR) or a FIFO without reader (ENXIO), or
  // an open that gave something else than a file: the name itself tells which.
  if (!fd.valid()) failWithErrnoOnPath(path);
  leftover = ::lstat(path.c_str(), &st) == 0 && !usable(st.st_mode);
  if (leftover) setLastError(kErrorAccessDenied);
  return -1;
}

}  // namespace

void setLeftoverNotice(LeftoverNotice notice) { s_notice.store(notice, std::memory_order_release); }

bool clearLeftover(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  const Leftover kind = kindOf(st.st_mode);
  const bool removable = kind == Leftover::Link || kind == Leftover::Fifo || kind == Leftover::Socket;
  const bool removed = removable && ::unlink(path.c_str()) == 0;
  tell(path, kind, removed);
  return removed || failWith(kErrorAccessDenied);
}

int openZoneFile(const std::string& path, ZoneAccess access, uint32_t createMode) {
  bool leftover = false;
  const int fd = openOnce(path, access, createMode, leftover);
  if (fd >= 0 || !leftover || !clearLeftover(path)) return fd;
  // A leftover again at once is refused (5): the name is not tried a third time.
  return openOnce(path, access, createMode, leftover);
}

std::FILE* openZoneStream(const std::string& path, ZoneAccess access) {
  FileDescriptor fd(openZoneFile(path, access));
  if (!fd.valid()) return nullptr;
  std::FILE* stream = ::fdopen(fd.get(), streamMode(access));
  if (!stream) {
    failWithErrno();
    return nullptr;
  }
  fd.release();
  return stream;
}

bool resizeZoneStream(std::FILE* stream, uint64_t size) {
  if (std::fflush(stream) != 0) return failWithErrno();
  return ::ftruncate(::fileno(stream), static_cast<off_t>(size)) == 0 || failWithErrno();
}

bool zoneFileSize(const std::string& path, uint64_t& size) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool writeZoneFileAt(int fd, uint64_t offset, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failWithErrno();
    data += written;
    offset += static_cast<uint64_t>(written);
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace platform
