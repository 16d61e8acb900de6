#include "platform/RootDirectory.h"

#include <filesystem>

namespace platform {

bool isRootDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::absolute(path, error);
  if (!error) resolved = std::filesystem::weakly_canonical(resolved, error);
  if (error) resolved = std::filesystem::path(path).lexically_normal();
  return resolved.has_root_directory() && resolved.relative_path().empty();
}

}  // namespace platform
