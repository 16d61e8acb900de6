#pragma once
// An exclusive advisory lock on a file, held while the object lives and released by the system
// when the process ends, however it ends (a SIGKILL included). The lock belongs to the open file
// (flock), not to the process: a second lock on the same file fails within one process too, and
// no other open or close of that file in the process releases it. The holder writes its process
// id into the file, so that a refused process can name it (hostkit::lockHolder reads it).
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class FileLock {
 public:
  // Takes the lock on path, creating the file when missing, without waiting; the file is a zone's
  // file (ZoneFile.h), a leftover under its name removed. Null when another holds it (holder then
  // says which process, 0 when the file does not tell; the last error is 32) or when the file
  // cannot be opened (holder 0, the last error says why: 5 for a leftover that stays).
  static std::unique_ptr<FileLock> acquire(const std::string& path, int64_t& holder);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // True when this lock is the one on path, however path is spelt.
  bool locks(const std::string& path) const;

 private:
  FileLock(int fd, std::string resolvedPath);
  int m_fd;
  std::string m_resolvedPath;
};

}  // namespace platform
