/*
 * Mounts through a shell command whose exit status alone decides mounted(); the destructor
 * unmounts only what was mounted and leaves the directory in place.
 */
#include "support/TinyFileSystem.h"

#include <filesystem>

#include "support/TempDir.h"

namespace testsupport {

TinyFileSystem::TinyFileSystem(const std::string& path, unsigned mebibytes) : m_path(path) {
  std::filesystem::create_directories(path);
  m_mounted = run("mount -t tmpfs -o size=" + std::to_string(mebibytes) + "m tmpfs '" + path + "' 2>/dev/null") == 0;
}

TinyFileSystem::~TinyFileSystem() {
  if (m_mounted) run("umount '" + m_path + "'");
}

}  // namespace testsupport
