#include "platform/RealPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace platform {

namespace {

bool realPathOf(const std::string& path, std::string& resolved) {
  std::unique_ptr<char, decltype(&std::free)> text(::realpath(path.c_str(), nullptr), &std::free);
  if (!text) return false;
  resolved = text.get();
  return true;
}

// Applies one element to a resolved path as text.
void appendAsText(std::string& resolved, const std::string& element) {
  if (element == ".") return;
  if (element == "..") {
    const std::string::size_type slash = resolved.find_last_of('/');
    resolved.resize(slash == 0 ? 1 : slash);
    return;
  }
  if (resolved.back() != '/') resolved += '/';
  resolved += element;
}

}  // namespace

std::string resolvedPath(const std::string& path) {
  if (path.empty()) return std::string();
  std::string start = "/";
  if (path[0] != '/' && !getCurrentDirectory(start)) return std::string();
  std::string resolved;
  if (!realPathOf(start, resolved)) return std::string();
  // The path so far is always real, so ".." is its textual parent; each new name is resolved by the
  // system when it exists, so that a link met after a ".." is followed too.
  for (const std::string& element : pathElements(path)) {
    if (element.empty()) continue;
    appendAsText(resolved, element);
    if (element != "." && element != "..") realPathOf(resolved, resolved);
  }
  return resolved;
}

bool enterableDirectoryPath(const std::string& path, std::string& resolved) {
  std::string real;
  struct stat st;
  if (path.empty() || !realPathOf(path, real) || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(real.c_str(), X_OK) != 0)
    return false;
  resolved = real;
  return true;
}

bool isSameOrAncestor(const std::string& directory, const std::string& path) {
  if (directory.empty() || path.compare(0, directory.size(), directory) != 0) return false;
  return path.size() == directory.size() || directory.back() == '/' || path[directory.size()] == '/';
}

}  // namespace platform
