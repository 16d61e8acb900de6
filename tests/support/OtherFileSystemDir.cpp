/*
 * Compares device numbers to tell whether /dev/shm is a second file system, and leaves m_path
 * empty if not.
 */
#include "support/OtherFileSystemDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

namespace testsupport {

OtherFileSystemDir::OtherFileSystemDir() {
  struct stat shm {};
  struct stat tmp {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(std::filesystem::temp_directory_path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    return;
  }
  std::string pattern = "/dev/shm/ondravel-test-XXXXXX";
  // mkdtemp fills in the X's in place; if it fails, available() stays false.
  if (::mkdtemp(pattern.data())) m_path = pattern;
}

OtherFileSystemDir::~OtherFileSystemDir() {
  if (!m_path.empty()) removeTree(m_path);
}

}  // namespace testsupport
