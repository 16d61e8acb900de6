#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ChunkCopier.h"
#include "platform/FileDescriptor.h"
#include "platform/FileIo.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "platform/ZoneFile.h"

namespace platform {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool continueCopy(const CopyOptions& options, uint64_t total, uint64_t transferred) {
  return !options.routine || options.routine(total, transferred, options.userData) == CopyProgress::Continue;
}

// A copy's destination: created where nothing lies (which no link or FIFO can defeat), or a file of
// the zones replaced (ZoneFile.h); -1 with the last error set.
int openDestination(const std::string& destination, bool exclusive) {
  if (!exclusive) return openZoneFile(destination, ZoneAccess::Write, S_IRUSR | S_IWUSR);
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) failWithErrnoOnPath(destination);
  return fd;
}

// The source's bytes into the empty destination: 0, or the error that stopped the copy.
uint32_t copyContent(int in, int out, uint64_t total, const CopyOptions& options) {
  const KernelCopy& kernel = options.kernel ? *options.kernel : systemKernelCopy();
  if (total > 0 && kernel.clone(in, out) == 0)
    return continueCopy(options, total, total) ? kErrorSuccess : kErrorRequestAborted;
  ChunkCopier copier(kernel);
  for (ChunkCopier::Step step; (step = copier.next(in, out)) != ChunkCopier::Step::End;) {
    if (step != ChunkCopier::Step::Moved) return errorFromErrno(errno);
    if (!continueCopy(options, total, copier.transferred())) return kErrorRequestAborted;
  }
  return kErrorSuccess;
}

}  // namespace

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
  const uint32_t copyError = copyContent(in.get(), out.get(), total, options);
  if (copyError != kErrorSuccess) return abandon(copyError);
  const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
  if (::fchmod(out.get(), sourceStat.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0) {
    return abandonWithErrno();
  }
  if (options.sync && ::fsync(out.get()) != 0) return abandonWithErrno();
  if (!out.close()) return abandonWithErrno();
  return true;
}

bool copyFileWithProgress(const std::string& source, const std::string& destination, CopyProgressRoutine routine,
                          void* userData) {
  CopyOptions options;
  options.routine = routine;
  options.userData = userData;
  return copyRegularFile(source, destination, options);
}

AppendResult appendStream(std::FILE* source, std::FILE* destination, const KernelCopy& kernel) {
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
  ChunkCopier copier(kernel);
  for (;;) {
    switch (copier.next(in, out)) {
      case ChunkCopier::Step::Moved: break;
      case ChunkCopier::Step::End: return AppendResult::Appended;
      case ChunkCopier::Step::ReadFailed: return AppendResult::ReadFailed;
      case ChunkCopier::Step::WriteFailed: return AppendResult::WriteFailed;
    }
  }
}

}  // namespace platform
