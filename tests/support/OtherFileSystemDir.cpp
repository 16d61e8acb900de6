#include "support/OtherFileSystemDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

OtherFileSystemDir::OtherFileSystemDir() {
  struct stat shm {};
  struct stat tmp {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(std::filesystem::temp_directory_path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    return;
  }
  std::string pattern = "/dev/shm/ondravel-test-XXXXXX";
  if (::mkdtemp(pattern.data())) m_path = pattern;
}

OtherFileSystemDir::~OtherFileSystemDir() {
  if (m_path.empty()) return;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
