/*
 * Wraps unlink, mkdir and rmdir, sorting their failures into Windows error codes.
 */
#include "platform/FileCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileIo.h"
#include "platform/LastError.h"

namespace platform {

bool deleteFile(const std::string& path) {
  struct stat st;
  // lstat judges a link itself, so a link to a read-only file can still be deleted.
  if (::lstat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  // Windows refuses to delete read-only files whoever asks, and directories.
  if (S_ISDIR(st.st_mode) || isReadOnlyFile(st)) return failWith(kErrorAccessDenied);
  if (::unlink(path.c_str()) != 0) return failWithErrnoOnPath(path);
  return true;
}

bool createDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // ENOENT from mkdir means that a parent is missing, hence the path code.
  const int error = errno;
  return failWithSystemError(error == ENOENT ? kErrorPathNotFound : errorFromErrno(error), error);
}

bool removeDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  if (errno == ENOTEMPTY || errno == EEXIST) return failWith(kErrorDirNotEmpty);
  struct stat st;
  // ENOTDIR also arises when a parent is a file; lstat succeeds only if the path itself exists.
  if (errno == ENOTDIR && ::lstat(path.c_str(), &st) == 0) return failWith(kErrorDirectory);
  return failWithErrnoOnPath(path);
}

}  // namespace platform
