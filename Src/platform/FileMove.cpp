/*
 * Moves files and trees by rename, falling back to a copy and delete when source and destination
 * lie on different file systems. moveFileEx checks what may be replaced, picks the replacing or
 * non-replacing rename, and enters the fallback on EXDEV alone. The two rename helpers at the end
 * have no such fallback.
 */
#include "platform/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/LastError.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Copies a file, a symbolic link or a whole directory tree to a destination that does not exist.
bool copyTree(const std::string& source, const std::string& destination, bool sync) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return failWithErrnoOnPath(source);
  // A link is recreated as a link, so the walk never leaves the tree through one.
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
  // The owner gets full access while the directory is filled; the source's own mode might forbid
  // creating entries.
  if (::mkdir(destination.c_str(), S_IRWXU) != 0) return failWithErrnoOnPath(destination);
  std::error_code error;
  for (std::filesystem::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!copyTree(childPath(source, name), childPath(destination, name), sync)) return false;
  }
  // A failed increment also ends the loop, so this tells a failure from the real end.
  if (error) return failWith(errorFromErrno(error.value()));
  // Set after the children, because creating entries changes the directory's time. The mode keeps
  // the owner's rwx: 0555 becomes 0755.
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
    // Only a regular file replaces something here; a link or a tree needs a free destination.
    if (!replace || !S_ISREG(sourceStat.st_mode)) return failWith(kErrorAlreadyExists);
    CopyOptions options;
    options.sync = sync;
    if (!copyRegularFile(source, destination, options)) return false;
  } else if (!copyTree(source, destination, sync)) {
    // Kept before the cleanup, so that the caller learns why the copy failed.
    const uint32_t error = getLastError();
    removeTree(destination);
    return failWith(error);
  }
  std::error_code error;
  // Runs only after a complete copy. If it fails, the destination stays and part of the source may
  // remain.
  std::filesystem::remove_all(source, error);
  return error ? failWith(errorFromErrno(error.value())) : true;
}

// rename that never replaces: RENAME_NOREPLACE where the file system knows it, else a check first.
int renameNoReplace(const std::string& source, const std::string& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three mean that the flag is not supported; others, such as EEXIST or EXDEV, go to the
  // caller as they are.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0) {
    // The successful lstat sets no errno, and the caller reads it to report the failure.
    errno = EEXIST;
    return -1;
  }
  return ::rename(source.c_str(), destination.c_str());
}

// What Windows refuses to replace: a directory, a read-only file, or anything by a directory.
bool replaceable(const struct stat& source, const std::string& destination) {
  struct stat st;
  // A destination that cannot be examined passes; the rename then reports its own error.
  if (::lstat(destination.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && !S_ISDIR(source.st_mode) && !isReadOnlyFile(st);
}

}  // namespace

bool moveFileEx(const std::string& source, const std::string& destination, uint32_t flags) {
  struct stat sourceStat;
  if (::lstat(source.c_str(), &sourceStat) != 0) return failWithErrnoOnPath(source);
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  const bool sync = (flags & kMoveWriteThrough) != 0;
  // Checked beforehand because rename looks at the directory's permissions and would replace a
  // read-only file.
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

// Replaces even a read-only file, since replaceable is not consulted, and fails across file
// systems.
bool renameOver(const std::string& source, const std::string& destination) {
  return ::rename(source.c_str(), destination.c_str()) == 0 || failWithErrnoOnPath(destination);
}

// Relies on the kernel's atomic check alone: where RENAME_NOREPLACE is unsupported it fails,
// rather than checking first as renameNoReplace does.
bool renameIntoFreePlace(const std::string& source, const std::string& destination) {
  return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0 ||
         failWithErrnoOnPath(destination);
}

}  // namespace platform
