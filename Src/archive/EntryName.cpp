#include "archive/EntryName.h"

#include <algorithm>
#include <vector>

#include "base/StdioFile.h"
#include "platform/Paths.h"

namespace entryname {

namespace {

// File-type bits of a Unix mode, as archives store them.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegular = 0100000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kUnixSymbolicLink = 0120000;
// The longest link target a Linux path can hold.
constexpr size_t kMaxLinkTarget = 4095;

// The path elements that name a level: neither empty nor ".".
std::vector<std::string> levels(const std::string& name) {
  std::vector<std::string> parts = platform::pathElements(name);
  parts.erase(
      std::remove_if(parts.begin(), parts.end(), [](const std::string& part) { return part.empty() || part == "."; }),
      parts.end());
  return parts;
}

}  // namespace

std::string normalised(const std::string& storedName) { return platform::toNativeSeparators(storedName); }

bool climbsOut(const std::string& name) {
  const std::vector<std::string> parts = platform::pathElements(name);
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

EntryKind kindOfUnixMode(uint32_t mode) {
  switch (mode & kUnixTypeMask) {
    case 0:
    case kUnixRegular: return EntryKind::kFile;
    case kUnixDirectory: return EntryKind::kDirectory;
    case kUnixSymbolicLink: return EntryKind::kSymbolicLink;
    default: return EntryKind::kOther;
  }
}

bool admitted(EntryKind kind, const std::string& name) { return kind != EntryKind::kOther && !climbsOut(name); }

bool linkStaysInside(const std::string& linkName, const std::string& target) {
  if (target.empty() || platform::isPathSeparator(target.front())) return false;
  const std::vector<std::string> linkElements = levels(linkName);
  if (linkElements.empty()) return false;
  // Directories between the tree's root and the link: for "a/b/link" the depth is 2, so "../../x"
  // passes, "../../../x" fails at its third climb, and "x/../y" fails because it has already
  // descended.
  const std::vector<std::string>::size_type depth = linkElements.size() - 1;
  std::vector<std::string>::size_type climbs = 0;
  bool descended = false;
  for (const std::string& element : levels(target)) {
    if (element != "..") {
      descended = true;
    } else if (descended || ++climbs > depth) {
      return false;
    }
  }
  return true;
}

std::string writtenLinkTarget(const std::string& path) {
  StdioFile file = openStdioFile(path, "rb");
  if (!file) return {};
  // One byte beyond the limit makes an overlong target show itself: a file of 5000 bytes reads as
  // 4096, exceeds 4095 and gives an empty string instead of a cut target.
  std::string target(kMaxLinkTarget + 1, '\0');
  target.resize(std::fread(&target[0], 1, target.size(), file.get()));
  return target.size() > kMaxLinkTarget || std::ferror(file.get()) ? std::string() : normalised(target);
}

}  // namespace entryname
