#include "platform/Paths.h"

namespace platform {

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string::size_type lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string childPath(const std::string& parent, const std::string& child) {
  std::string path;
  path.reserve(parent.size() + 1 + child.size());
  path.append(parent).append(1, kPathSeparator).append(child);
  return path;
}

std::string toNativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = kPathSeparator;
  }
  return path;
}

std::vector<std::string> pathElements(const std::string& path) {
  std::vector<std::string> elements;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    elements.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return elements;
}

// Only the first two characters count: "C:/a" becomes "/a" and "C:a" becomes "a", but "1:a" stays.
std::string dropDrivePrefix(const std::string& path) {
  const bool hasDrive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return hasDrive ? path.substr(2) : path;
}

}  // namespace platform
