#pragma once
// A fresh directory on another file system than the temporary directory (/dev/shm), for moves
// that have to copy; available() is false when the machine has no such second file system.
#include <string>

namespace testsupport {

class OtherFileSystemDir {
 public:
  OtherFileSystemDir();
  ~OtherFileSystemDir();
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  bool available() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }
  std::string sub(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  std::string m_path;
};

}  // namespace testsupport
