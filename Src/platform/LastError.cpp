/*
 * Keeps a Windows-style error code per thread, along with the errno it came from, if there was
 * one. The failWith functions store both and return false, so a caller can fail in a single return
 * statement. Text for the log is built from the stored pair on request.
 */
#include "platform/LastError.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Paths.h"

namespace platform {

namespace {
thread_local uint32_t t_lastError = kErrorSuccess;
// The errno the last error was mapped from; 0 when it was set without one.
thread_local int t_lastErrno = 0;

// Splits ENOENT in two by looking at the parent: for "/a/b/c" the result is kErrorPathNotFound
// unless "/a/b" is a directory. A bare name or an entry directly under the root has no parent
// worth checking.
uint32_t missingPathError(const std::string& path) {
  const auto separator = lastSeparator(path);
  if (separator == std::string::npos || separator == 0) return kErrorFileNotFound;
  const std::string parent = path.substr(0, separator);
  struct stat st;
  const bool parentIsDirectory = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return parentIsDirectory ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace

uint32_t getLastError() { return t_lastError; }

int getLastErrno() { return t_lastErrno; }

void setLastError(uint32_t error) {
  t_lastError = error;
  // Cleared so that lastErrorText does not attach an earlier failure's errno to this code.
  t_lastErrno = 0;
}

bool failWith(uint32_t error) {
  setLastError(error);
  return false;
}

bool failWithSystemError(uint32_t error, int errnoValue) {
  t_lastError = error;
  t_lastErrno = errnoValue;
  return false;
}

std::string errnoText(int errnoValue) {
  // Goes through the mapping so that ENOSPC and EDQUOT share one wording: ENOSPC gives "disque
  // plein (errno 28)" on Linux.
  const uint32_t error = errorFromErrno(errnoValue);
  std::string words;
  if (error == kErrorDiskFull || error == kErrorHandleDiskFull) {
    words = "disque plein";
  } else {
    char buffer[128] = "";
    // The GNU form: the text may be the library's own, not the buffer.
    words = ::strerror_r(errnoValue, buffer, sizeof buffer);
  }
  return words + " (errno " + std::to_string(errnoValue) + ")";
}

std::string lastErrorText() {
  const std::string number = std::to_string(t_lastError);
  return t_lastErrno == 0 ? number : number + " : " + errnoText(t_lastErrno);
}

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
    // An errno without a case still yields a failure code, never kErrorSuccess.
    default: return kErrorInvalidParameter;
  }
}

bool failWithErrno() {
  const int error = errno;
  return failWithSystemError(errorFromErrno(error), error);
}

bool failWithErrnoOnPath(const std::string& path) {
  // Saved before missingPathError runs, because its stat call may overwrite errno.
  const int error = errno;
  return failWithSystemError(error == ENOENT ? missingPathError(path) : errorFromErrno(error), error);
}

}  // namespace platform
