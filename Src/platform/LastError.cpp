/*
 * Keeps one error number per thread and translates errno into it. The failWith functions return
 * false, so a failing caller can record the reason and return in one statement, as long as no
 * other call has changed errno since. Success leaves the old number standing, so it has meaning
 * only after a reported failure.
 */
#include "platform/LastError.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Paths.h"

namespace platform {

namespace {
thread_local uint32_t t_lastError = kErrorSuccess;

uint32_t missingPathError(const std::string& path) {
  const auto separator = lastSeparator(path);
  // With no separator, or only the one at the root, there is no parent to test. For "a/b/c" the
  // parent "a/b" is tested: 2 if it is a directory, else 3.
  if (separator == std::string::npos || separator == 0) return kErrorFileNotFound;
  const std::string parent = path.substr(0, separator);
  struct stat st;
  const bool parentIsDirectory = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return parentIsDirectory ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace

uint32_t getLastError() { return t_lastError; }

void setLastError(uint32_t error) { t_lastError = error; }

// Several errno values share a number, so the errno cannot be recovered from the result. EINVAL
// has no case of its own and takes the default.
uint32_t errorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EIO: return kErrorWriteFault;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EFBIG: return kErrorHandleDiskFull;
    case ENOTSUP: return kErrorNotSupported;
    case EEXIST: return kErrorAlreadyExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ELOOP:
    case EILSEQ: return kErrorInvalidName;
    case ECANCELED: return kErrorOperationAborted;
    default: return kErrorInvalidParameter;
  }
}

bool failWithErrno() {
  setLastError(errorFromErrno(errno));
  return false;
}

bool failWithErrnoOnPath(const std::string& path) {
  const int error = errno;
  setLastError(error == ENOENT ? missingPathError(path) : errorFromErrno(error));
  return false;
}

}  // namespace platform
