#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/FileDescriptor.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/Sleep.h"
#include "platform/ZoneFile.h"

namespace platform {

namespace {

constexpr size_t kCopyChunkSize = size_t{256} * 1024;
constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

bool failWith(uint32_t error) {
  setLastError(error);
  return false;
}

bool isReadOnlyFile(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

ssize_t readSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Moves a file's bytes to another from both descriptors' offsets on, chunk by chunk: in the
// kernel (copy_file_range, no copy through user space) while the kernel does it, else through a
// buffer. Any refusal of the kernel copy (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP on older kernels and
// other file systems, a device or a full disk too) turns to the buffer for the rest: a real
// failure then shows as a failed read or a failed write, with its errno.
class ChunkCopier {
 public:
  enum class Step { Moved, End, ReadFailed, WriteFailed };
  Step next(int in, int out) {
    while (m_inKernel) {
      const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunkSize, 0);
      if (moved > 0) return record(moved);
      if (moved == 0) return Step::End;
      m_inKernel = errno == EINTR;
    }
    if (m_chunk.empty()) m_chunk.resize(kCopyChunkSize);
    const ssize_t got = readSome(in, m_chunk.data(), m_chunk.size());
    if (got < 0) return Step::ReadFailed;
    if (got == 0) return Step::End;
    if (!writeAll(out, m_chunk.data(), static_cast<size_t>(got))) return Step::WriteFailed;
    return record(got);
  }
  uint64_t transferred() const { return m_transferred; }

 private:
  Step record(ssize_t moved) {
    m_transferred += static_cast<uint64_t>(moved);
    return Step::Moved;
  }
  bool m_inKernel = true;
  std::vector<char> m_chunk;
  uint64_t m_transferred = 0;
};

void syncDirectoryOf(const std::string& path) {
  const auto separator = lastSeparator(path);
  const std::string directory =
      separator == std::string::npos ? "." : (separator == 0 ? "/" : path.substr(0, separator));
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

struct CopyOptions {
  CopyProgressRoutine routine = nullptr;
  void* userData = nullptr;
  bool exclusive = false;  // the destination must not exist yet
  bool sync = false;       // on the disk before returning
};

bool continueCopy(const CopyOptions& options, uint64_t total, uint64_t transferred) {
  return !options.routine || options.routine(total, transferred, options.userData) == CopyProgress::Continue;
}

// Opens a regular file for reading: its descriptor, or -1 with the last error set. Anything else
// fails with 5, as a directory does on Windows: a FIFO would block the open until a writer came
// (O_NONBLOCK lets it return at once) and a device such as /dev/zero never ends.
int openRegularFile(const std::string& path, struct stat& st) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    failWithErrnoOnPath(path);
    return -1;
  }
  return fd.regularAndBlocking(st) ? fd.release() : -1;
}

// A copy's destination: created where nothing lies (which no link or FIFO can defeat), or a file of
// the zones replaced (ZoneFile.h); -1 with the last error set.
int openDestination(const std::string& destination, bool exclusive) {
  if (!exclusive) return openZoneFile(destination, ZoneAccess::Write, S_IRUSR | S_IWUSR);
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) failWithErrnoOnPath(destination);
  return fd;
}

// Copies one regular file's content, permission bits and last-write time. Whatever goes wrong
// after the destination was opened removes the destination again.
bool copyRegularFile(const std::string& source, const std::string& destination, const CopyOptions& options) {
  struct stat sourceStat;
  FileDescriptor in(openRegularFile(source, sourceStat));
  if (!in.valid()) return false;

  // The destination is the name itself: a link there is replaced, never written through.
  struct stat destinationStat;
  if (::lstat(destination.c_str(), &destinationStat) == 0) {
    if (options.exclusive) return failWith(kErrorAlreadyExists);
    if (sameFile(sourceStat, destinationStat)) return failWith(kErrorSharingViolation);
    if (S_ISDIR(destinationStat.st_mode) || isReadOnlyFile(destinationStat)) return failWith(kErrorAccessDenied);
  }
  FileDescriptor out(openDestination(destination, options.exclusive));
  if (!out.valid()) return false;

  auto abandon = [&destination](uint32_t error) {
    ::unlink(destination.c_str());
    return failWith(error);
  };
  auto abandonWithErrno = [&abandon]() { return abandon(errorFromErrno(errno)); };

  const uint64_t total = static_cast<uint64_t>(sourceStat.st_size);
  if (!continueCopy(options, total, 0)) return abandon(kErrorRequestAborted);
  ChunkCopier copier;
  for (ChunkCopier::Step step; (step = copier.next(in.get(), out.get())) != ChunkCopier::Step::End;) {
    if (step != ChunkCopier::Step::Moved) return abandonWithErrno();
    if (!continueCopy(options, total, copier.transferred())) return abandon(kErrorRequestAborted);
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
  if (::fchmod(out.get(), sourceStat.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0) {
    return abandonWithErrno();
  }
  if (options.sync && ::fsync(out.get()) != 0) return abandonWithErrno();
  if (!out.close()) return abandonWithErrno();
  return true;
}

// Copies a file, a symbolic link or a whole directory tree to a destination that does not exist.
bool copyTree(const std::string& source, const std::string& destination, bool sync) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return failWithErrnoOnPath(source);
  if (S_ISLNK(st.st_mode)) {
    std::error_code error;
    std::filesystem::copy_symlink(source, destination, error);
    return error ? failWith(errorFromErrno(error.value())) : true;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) return failWith(kErrorAccessDenied);
    CopyOptions options;
    options.exclusive = true;
    options.sync = sync;
    return copyRegularFile(source, destination, options);
  }
  if (::mkdir(destination.c_str(), S_IRWXU) != 0) return failWithErrnoOnPath(destination);
  std::error_code error;
  for (std::filesystem::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!copyTree(childPath(source, name), childPath(destination, name), sync)) return false;
  }
  if (error) return failWith(errorFromErrno(error.value()));
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::chmod(destination.c_str(), (st.st_mode & 0777) | S_IRWXU) != 0 ||
      ::utimensat(AT_FDCWD, destination.c_str(), times, 0) != 0) {
    return failWithErrno();
  }
  return true;
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The move of a file or a tree to another file system: copy, then delete the source. A failed
// copy leaves the source as it was and removes what it had copied.
bool moveAcrossFileSystems(const std::string& source, const std::string& destination, bool replace, bool sync) {
  struct stat sourceStat;
  if (::lstat(source.c_str(), &sourceStat) != 0) return failWithErrnoOnPath(source);
  struct stat destinationStat;
  const bool destinationExists = ::lstat(destination.c_str(), &destinationStat) == 0;
  if (destinationExists) {
    if (!replace || !S_ISREG(sourceStat.st_mode)) return failWith(kErrorAlreadyExists);
    CopyOptions options;
    options.sync = sync;
    if (!copyRegularFile(source, destination, options)) return false;
  } else if (!copyTree(source, destination, sync)) {
    const uint32_t error = getLastError();
    removeTree(destination);
    return failWith(error);
  }
  std::error_code error;
  std::filesystem::remove_all(source, error);
  return error ? failWith(errorFromErrno(error.value())) : true;
}

// rename that never replaces: RENAME_NOREPLACE where the file system knows it, else a check first.
int renameNoReplace(const std::string& source, const std::string& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(source.c_str(), destination.c_str());
}

// What Windows refuses to replace: a directory, a read-only file, or anything by a directory.
bool replaceable(const struct stat& source, const std::string& destination) {
  struct stat st;
  if (::lstat(destination.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && !S_ISDIR(source.st_mode) && !isReadOnlyFile(st);
}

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

bool deleteFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  // Windows refuses to delete read-only files whoever asks, and directories.
  if (S_ISDIR(st.st_mode) || isReadOnlyFile(st)) return failWith(kErrorAccessDenied);
  if (::unlink(path.c_str()) != 0) return failWithErrnoOnPath(path);
  return true;
}

bool createDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  return failWithSystemError(error == ENOENT ? kErrorPathNotFound : errorFromErrno(error), error);
}

bool removeDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  if (errno == ENOTEMPTY || errno == EEXIST) return failWith(kErrorDirNotEmpty);
  struct stat st;
  if (errno == ENOTDIR && ::lstat(path.c_str(), &st) == 0) return failWith(kErrorDirectory);
  return failWithErrnoOnPath(path);
}

bool moveFileEx(const std::string& source, const std::string& destination, uint32_t flags) {
  struct stat sourceStat;
  if (::lstat(source.c_str(), &sourceStat) != 0) return failWithErrnoOnPath(source);
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  const bool sync = (flags & kMoveWriteThrough) != 0;
  if (replace && !replaceable(sourceStat, destination)) return failWith(kErrorAccessDenied);
  const int renamed = replace ? ::rename(source.c_str(), destination.c_str()) : renameNoReplace(source, destination);
  if (renamed != 0) {
    if (errno != EXDEV) return failWithErrnoOnPath(destination);
    if (!moveAcrossFileSystems(source, destination, replace, sync)) return false;
  }
  if (sync) syncDirectoryOf(destination);
  return true;
}

bool moveFile(const std::string& source, const std::string& destination) { return moveFileEx(source, destination, 0); }

bool copyFileWithProgress(const std::string& source, const std::string& destination, CopyProgressRoutine routine,
                          void* userData) {
  CopyOptions options;
  options.routine = routine;
  options.userData = userData;
  return copyRegularFile(source, destination, options);
}

bool renameOver(const std::string& source, const std::string& destination) {
  return ::rename(source.c_str(), destination.c_str()) == 0 || failWithErrnoOnPath(destination);
}

bool renameIntoFreePlace(const std::string& source, const std::string& destination) {
  return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0 ||
         failWithErrnoOnPath(destination);
}

AppendResult appendStream(std::FILE* source, std::FILE* destination) {
  if (std::fflush(destination) != 0) return AppendResult::WriteFailed;
  const int in = ::fileno(source);
  const int out = ::fileno(destination);
  // The kernel copy refuses a descriptor opened for appending: the end is sought once instead,
  // where every appending write would go, and the descriptor writes from there on.
  const int flags = ::fcntl(out, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND) != 0) {
    if (::lseek(out, 0, SEEK_END) < 0 || ::fcntl(out, F_SETFL, flags & ~O_APPEND) != 0)
      return AppendResult::WriteFailed;
  }
  ChunkCopier copier;
  for (;;) {
    switch (copier.next(in, out)) {
      case ChunkCopier::Step::Moved: break;
      case ChunkCopier::Step::End: return AppendResult::Appended;
      case ChunkCopier::Step::ReadFailed: return AppendResult::ReadFailed;
      case ChunkCopier::Step::WriteFailed: return AppendResult::WriteFailed;
    }
  }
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

bool setReadOnly(const std::string& path, bool readOnly) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  if (S_ISDIR(st.st_mode)) return true;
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
  mode_t permissions = static_cast<mode_t>(mode) & 0777 & ~processUmask();
  if (S_ISDIR(st.st_mode)) permissions |= S_IRWXU;
  if (::chmod(path.c_str(), permissions) != 0) return failWithErrnoOnPath(path);
  return true;
}

bool setLastWriteTime(const std::string& path, uint64_t fileTime) {
  const int64_t ticks = static_cast<int64_t>(fileTime) - kFileTimeEpochOffsetSeconds * kFileTimeTicksPerSecond;
  int64_t seconds = ticks / kFileTimeTicksPerSecond;
  int64_t remainder = ticks % kFileTimeTicksPerSecond;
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

// Test-only fault point: a pause between the written temporary file and the rename, so that a test
// can kill the process while the state file is being saved.
uint32_t savePauseMs() {
  static const uint32_t pause = [] {
    const char* value = std::getenv("ONDRAVEL_TEST_SAVE_PAUSE_MS");
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0u;
  }();
  return pause;
}

bool writeFileAtomically(const std::string& path, const std::string& content) {
  // The name itself is the file: a link, a FIFO or an empty directory under it is a leftover.
  if (!clearLeftover(path)) return false;
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && isReadOnlyFile(st)) return failWith(kErrorAccessDenied);
  const std::string temporary = path + ".tmp";
  {
    FileDescriptor fd(openZoneFile(temporary, ZoneAccess::Write));
    if (!fd.valid()) return false;
    // The new content keeps the permission bits the file had.
    if ((exists && ::fchmod(fd.get(), st.st_mode & 0777) != 0) || !writeAll(fd.get(), content.data(), content.size()) ||
        ::fsync(fd.get()) != 0 || !fd.close()) {
      const bool failed = failWithErrno();
      ::unlink(temporary.c_str());
      return failed;
    }
  }
  if (savePauseMs()) sleepMs(savePauseMs());
  // A rename replaces whatever lies at the name by then, never a file a link there leads to.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const bool failed = failWithErrno();
    ::unlink(temporary.c_str());
    return failed;
  }
  syncDirectoryOf(path);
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

bool isRootDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::absolute(path, error);
  if (!error) resolved = std::filesystem::weakly_canonical(resolved, error);
  if (error) resolved = std::filesystem::path(path).lexically_normal();
  return resolved.has_root_directory() && resolved.relative_path().empty();
}

bool getCurrentDirectory(std::string& directory) {
  std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
  if (!current) return failWithErrno();
  directory = current.get();
  return true;
}

bool setCurrentDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) return failWithErrnoOnPath(directory);
  return true;
}

}  // namespace platform
