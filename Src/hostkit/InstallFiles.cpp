/*
 * Carries out file-system changes through POSIX calls and syncs what it has written. The methods
 * that change the disk pass a failure to failed(), which records errno for lastError(). A tree
 * copy goes from copyDirectory through eachEntry to copyEntry, which calls copyDirectory again for
 * a subdirectory; an overlay walks the same way through overlayEntry, and falls back on removeAll
 * and copyEntry where two directories do not meet. A new or changed name is followed by a sync of
 * its parent directory, because syncing a file does not cover the entry that names it.
 */
#include "hostkit/InstallFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace ondravel::hostkit {

namespace {

constexpr size_t kCopyChunk = size_t{1} << 20;
constexpr mode_t kNewFileMode = 0644;
// The permission bits a copy keeps: never setuid, setgid or sticky.
constexpr mode_t kKeptMode = 0777;
// Bounds the descriptors nftw holds at once, not the depth of the tree it can walk.
constexpr int kOpenDirectories = 16;

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // A second owner would close the same number again, by then perhaps another file's descriptor.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  // Closes it now, reporting the close's own failure (a write the system could not keep).
  bool close() {
    const int fd = m_fd;
    // Forgotten before the close, so that the destructor does not close the number again, even
    // when this close fails.
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can always be opened
// for syncPath.
std::string parentOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncPath(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  return fd && ::fsync(fd.get()) == 0;
}

// write may take only part of the data, so the loop moves on by what was taken. A result of 0
// counts as failure, since retrying it could loop for ever.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool copyContent(int from, int to) {
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!writeAll(to, buffer.data(), static_cast<size_t>(got))) return false;
  }
}

bool copyFile(const std::string& from, const std::string& to, const struct stat& status) {
  // The entry may have changed since copyEntry looked at it: a link put there is refused, and a
  // FIFO does not block the open.
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!source) return false;
  Descriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, status.st_mode & kKeptMode));
  if (!copy || !copyContent(source.get(), copy.get())) return false;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  // The order matters: fchmod restores bits the umask took at creation (0775 under umask 022
  // starts as 0755), the times follow the last write, which would have changed them, and fsync
  // then covers content, mode and times.
  return ::fchmod(copy.get(), status.st_mode & kKeptMode) == 0 && ::futimens(copy.get(), times) == 0 &&
         ::fsync(copy.get()) == 0 && copy.close();
}

bool copyLink(const std::string& from, const std::string& to, const struct stat& status) {
  // The spare byte reveals a target that grew after the lstat: for a size of 5 the buffer holds 6,
  // a length of 5 is accepted, and 6 is refused as possibly cut.
  std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
  const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<size_t>(length) >= target.size()) return false;
  target.resize(static_cast<size_t>(length));
  return ::symlink(target.c_str(), to.c_str()) == 0;
}

// Declared ahead because copyDirectory and copyEntry call each other.
bool copyEntry(const std::string& from, const std::string& to);

// Calls step(from/name, to/name) for each entry of the directory from but ".", ".." and skip;
// false at the first step that fails, or when the directory cannot be read.
template <typename Step>
bool eachEntry(const std::string& from, const std::string& to, const std::string& skip, Step step) {
  Directory directory(::opendir(from.c_str()));
  if (!directory) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == skip) continue;
    if (!step(from + "/" + name, to + "/" + name)) return false;
    // readdir returns null both at the end and on an error, and only errno tells them apart; step
    // may have left a value there, so it is cleared before the next call.
    errno = 0;
  }
  return errno == 0;
}

bool copyDirectory(const std::string& from, const std::string& to, mode_t mode, const std::string& skip) {
  // mkdir fails when the name exists, so a copy never mixes with older content; 0700 lets the
  // owner alone fill it meanwhile.
  if (::mkdir(to.c_str(), 0700) != 0 || !eachEntry(from, to, skip, copyEntry)) return false;
  // The mode comes last, so that a directory without the owner's write bit is still filled.
  return ::chmod(to.c_str(), mode & kKeptMode) == 0 && syncPath(to);
}

bool copyEntry(const std::string& from, const std::string& to) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) return copyDirectory(from, to, status.st_mode, "");
  if (S_ISREG(status.st_mode)) return copyFile(from, to, status);
  if (S_ISLNK(status.st_mode)) return copyLink(from, to, status);
  // A FIFO, a socket or a device is no part of an application's tree.
  errno = EINVAL;
  return false;
}

// With FTW_DEPTH a directory arrives as FTW_DP after its content, so rmdir finds it empty. A
// nonzero result ends the walk and makes removeAll return false.
int removeEntry(const char* path, const struct stat* status, int type, struct FTW* /*place*/) {
  (void)status;
  return (type == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : -1;
}

bool removeAll(const std::string& path) {
  // Depth first, never through a link nor into another file system.
  return ::nftw(path.c_str(), removeEntry, kOpenDirectories, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
}

bool overlayEntry(const std::string& from, const std::string& to);

bool overlayDirectory(const std::string& from, const std::string& to, const std::string& skip) {
  return eachEntry(from, to, skip, overlayEntry) && syncPath(to);
}

// What stands at to is replaced by the entry at from, but a directory that meets a directory: the
// two merge, and the merged one takes the mode of from.
bool overlayEntry(const std::string& from, const std::string& to) {
  struct stat source {
  }, existing{};
  if (::lstat(from.c_str(), &source) != 0) return false;
  // Only a missing target leads to a plain copy; another lstat error fails, since what stands
  // there is unknown.
  if (::lstat(to.c_str(), &existing) != 0) return errno == ENOENT && copyEntry(from, to);
  // The existing directory may deny its owner writing or searching, so it is opened to 0700 for
  // the merge and gets its final mode afterwards.
  if (S_ISDIR(source.st_mode) && S_ISDIR(existing.st_mode))
    return ::chmod(to.c_str(), 0700) == 0 && overlayDirectory(from, to, "") &&
           ::chmod(to.c_str(), source.st_mode & kKeptMode) == 0;
  // Covers the other pairings: a file over a directory removes that whole directory first, and an
  // existing link is itself removed, not its target.
  return removeAll(to) && copyEntry(from, to);
}

// save must ask this before its rename, while the old file still stands at path; a link or a
// missing file gives the default.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_mode & kKeptMode : kNewFileMode;
}

}  // namespace

// Call it before anything else can change errno. It returns false so that callers can end with
// "return failed()" or "|| failed()".
bool SystemInstallFiles::failed() {
  m_error = errno;
  return false;
}

std::string SystemInstallFiles::lastError() const { return std::strerror(m_error); }

// An error other than ENOENT gives Other rather than Absent, so rename does not take a name it
// could not examine for a free one.
PathKind SystemInstallFiles::kind(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? PathKind::Absent : PathKind::Other;
  return S_ISDIR(status.st_mode) ? PathKind::Directory : PathKind::Other;
}

// False has two meanings: an entry was found, or the directory could not be opened; only the
// second updates lastError().
bool SystemInstallFiles::isEmptyDirectory(const std::string& path) {
  Directory directory(::opendir(path.c_str()));
  if (!directory) return failed();
  while (const dirent* entry = ::readdir(directory.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
  }
  return true;
}

std::optional<uint64_t> SystemInstallFiles::fileSystem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    failed();
    return std::nullopt;
  }
  return static_cast<uint64_t>(status.st_dev);
}

std::optional<std::string> SystemInstallFiles::read(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat status {};
  // The check is made on the open descriptor, so it concerns the very file that is read below.
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    failed();
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed();
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

bool SystemInstallFiles::save(const std::string& path, const std::string& text) {
  // A sibling name keeps the rename within one directory. It is fixed, so a leftover of an
  // interrupted save is removed first, or O_EXCL would refuse it.
  const std::string temporary = path + ".ondravel-tmp";
  ::unlink(temporary.c_str());
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modeOf(path)));
  // The text must be synced before the rename; otherwise a crash could leave path naming a file
  // whose content never reached the disk.
  const bool written = fd && writeAll(fd.get(), text.data(), text.size()) && ::fchmod(fd.get(), modeOf(path)) == 0 &&
                       ::fsync(fd.get()) == 0 && fd.close();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // Recorded before the unlink, which could replace errno.
    failed();
    ::unlink(temporary.c_str());
    return false;
  }
  // When this sync fails the result is false although the new text already stands at path.
  return syncPath(parentOf(path)) || failed();
}

bool SystemInstallFiles::copyTree(const std::string& from, const std::string& to, const std::string& skip) {
  struct stat status {};
  // stat lets from itself be a link to a directory, whereas links below it are copied as links.
  if (::stat(from.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return failed();
  return (copyDirectory(from, to, status.st_mode, skip) && syncPath(parentOf(to))) || failed();
}

bool SystemInstallFiles::overlayTree(const std::string& from, const std::string& to, const std::string& skip) {
  return overlayDirectory(from, to, skip) || failed();
}

bool SystemInstallFiles::removeTree(const std::string& path) {
  // A missing path is a success, so a removal can be repeated.
  if (kind(path) == PathKind::Absent) return true;
  if (!removeAll(path)) return failed();
  return syncPath(parentOf(path)) || failed();
}

bool SystemInstallFiles::rename(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE would say the same where it exists; the check covers every file system.
  if (kind(to) != PathKind::Absent) {
    // Finding the name taken is not a failed system call, so the reason is set by hand for
    // failed().
    errno = EEXIST;
    return failed();
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return failed();
  return syncPath(parentOf(to)) || failed();
}

bool SystemInstallFiles::exchange(const std::string& a, const std::string& b) {
  // Cleared first, so that unsupported() speaks of this call and not an earlier one.
  m_unsupported = false;
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    // These codes mean the exchange itself is not offered; others, such as ENOENT for a missing
    // name, leave the flag false.
    m_unsupported = errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
    return failed();
  }
  return syncPath(parentOf(b)) || failed();
}

}  // namespace ondravel::hostkit
