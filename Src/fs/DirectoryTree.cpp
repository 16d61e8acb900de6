#include "fs/DirectoryTree.h"

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"

namespace {

using platform::childPath;
using platform::DirectorySearch;
using platform::FindData;
using platform::isDotEntry;

bool isDirectory(uint32_t attributes) { return (attributes & platform::kAttributeDirectory) != 0; }

// Only files with no attribute beyond "archive" count as plain files.
bool isPlainFile(const FindData& entry) {
  return entry.attributes == platform::kAttributeNormal || entry.attributes == platform::kAttributeArchive;
}

std::string entriesPattern(const std::string& directory) { return childPath(directory, "*"); }

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The walkers and moves work on the component's own zones, whatever their callers checked: an
// empty path (which a search reads as the root: "" + "/*") and the root directory are refused.
bool isRefusedTree(const std::string& path) {
  if (path.empty()) {
    platform::setLastError(platform::kErrorPathNotFound);
    return true;
  }
  if (platform::isRootDirectory(path)) {
    platform::setLastError(platform::kErrorAccessDenied);
    return true;
  }
  return false;
}

// A package may stage read-only files; in the zones the component empties and fills they must not
// block every later run, so the attribute is cleared before such a file is deleted or replaced.
// Gives whether it was set. A symbolic link never reads as read-only, so no link is followed.
bool clearReadOnly(const std::string& path) {
  uint32_t attributes = 0;
  if (!platform::getFileAttributes(path, attributes) || (attributes & platform::kAttributeReadOnly) == 0) return false;
  return platform::setReadOnly(path, false);
}

bool purgeTree(const std::string& directory, const std::string& keptName = std::string());

// Removes a file, a symbolic link (the link itself) or a whole directory tree.
bool removeTree(const std::string& path, bool directory) {
  if (directory) return purgeTree(path) && platform::removeDirectory(path);
  return removeZoneFile(path);
}

bool purgeTree(const std::string& directory, const std::string& keptName) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return true;
  do {
    if ((isDirectory(entry.attributes) && isDotEntry(entry.name)) || entry.name == keptName) continue;
    if (!removeTree(childPath(directory, entry.name), isDirectory(entry.attributes))) return false;
  } while (search.next(entry));
  return true;
}

// A read-only destination file is replaced too, and keeps its attribute when the move fails.
bool replaceFile(const std::string& source, const std::string& destination) {
  const bool wasReadOnly = clearReadOnly(destination);
  if (platform::moveFileEx(source, destination, platform::kMoveReplaceExisting | platform::kMoveWriteThrough) ||
      platform::moveFile(source, destination)) {
    return true;
  }
  if (wasReadOnly) {
    const uint32_t error = platform::getLastError();
    platform::setReadOnly(destination, true);
    platform::setLastError(error);
  }
  return false;
}

bool mergeTree(const std::string& source, const std::string& destination);

// One entry of the source into the destination, where an earlier version may have left anything at
// that name: a file is replaced by a file in one move, a directory merges into a directory, and
// anything else (a file where a directory comes, a directory where a file comes, a symbolic link
// where a directory comes) is removed first. A link is replaced, never written through.
bool mergeEntry(const std::string& source, bool sourceIsDirectory, const std::string& destination) {
  uint32_t existing = 0;
  if (!platform::getFileAttributes(destination, existing)) return replaceFile(source, destination);
  if (sourceIsDirectory == isDirectory(existing)) {
    return sourceIsDirectory ? mergeTree(source, destination) : replaceFile(source, destination);
  }
  return removeTree(destination, isDirectory(existing)) && replaceFile(source, destination);
}

bool mergeTree(const std::string& source, const std::string& destination) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(source), entry)) return false;
  do {
    if (isDirectory(entry.attributes) && isDotEntry(entry.name)) continue;
    if (!mergeEntry(childPath(source, entry.name), isDirectory(entry.attributes), childPath(destination, entry.name)))
      return false;
  } while (search.next(entry));
  search.close();
  return platform::removeDirectory(source);
}

// An empty level (a doubled separator), "." and "..", and a leading drive prefix ("C:") give no level
// to create; any other name is a level, "v1." included.
bool isSkippedLevel(const std::string& path, std::string::size_type end) {
  const auto separator = path.find_last_of("/\\", end - 1);
  const auto start = separator == std::string::npos ? 0 : separator + 1;
  const std::string level = path.substr(start, end - start);
  return level.empty() || isDotEntry(level) || (start == 0 && platform::dropDrivePrefix(level).empty());
}

}  // namespace

bool removeFile(const std::string& path) { return !path.empty() && platform::deleteFile(path); }

bool removeZoneFile(const std::string& path) {
  clearReadOnly(path);
  return removeFile(path);
}

bool makeDirectory(const std::string& path) { return !path.empty() && platform::createDirectory(path); }

bool makeDirectoryPath(const std::string& path) {
  if (path.empty()) return false;
  std::string copy = path;
  // The first level that could not be made for another reason than being there: why the levels
  // under it are missing, which the last level's own failure would not say.
  uint32_t cause = platform::kErrorSuccess;
  int causeErrno = 0;
  for (size_t i = 1; i < copy.size(); ++i) {
    if (!platform::isPathSeparator(copy[i])) continue;
    // The level may exist already.
    if (!isSkippedLevel(copy, i) && !makeDirectory(copy.substr(0, i)) && cause == platform::kErrorSuccess &&
        platform::getLastError() != platform::kErrorAlreadyExists) {
      cause = platform::getLastError();
      causeErrno = platform::getLastErrno();
    }
    copy[i] = platform::kPathSeparator;
  }
  if (makeDirectory(copy)) return true;
  if (cause != platform::kErrorSuccess && platform::getLastError() == platform::kErrorPathNotFound)
    platform::failWithSystemError(cause, causeErrno);
  return false;
}

bool pathExists(const std::string& path) {
  uint32_t attributes = 0;
  return platform::getFileAttributes(path, attributes);
}

bool purgeFiles(const std::string& directory, const std::string& keptName) {
  if (isRefusedTree(directory)) return false;
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return true;
  do {
    if (isPlainFile(entry) && entry.name != keptName && !removeFile(childPath(directory, entry.name))) return false;
  } while (search.next(entry));
  return true;
}

bool purgeDirectory(const std::string& directory, const std::string& keptName) {
  return !isRefusedTree(directory) && purgeTree(directory, keptName);
}

bool isEmptyDirectory(const std::string& directory) {
  // A directory's listing holds "." at least; a search in anything else finds nothing.
  DirectorySearch search;
  FindData entry;
  if (directory.empty() || !search.first(entriesPattern(directory), entry)) return false;
  do {
    if (!isDotEntry(entry.name)) return false;
  } while (search.next(entry));
  return true;
}

bool removeBelow(const std::string& root, const std::string& relative) {
  if (isRefusedTree(root)) return false;
  const std::vector<std::string> levels = platform::pathElements(relative);
  std::string path = root;
  for (size_t i = 0; i < levels.size(); ++i) {
    path = childPath(path, levels[i]);
    uint32_t attributes = 0;
    if (!platform::getFileAttributes(path, attributes)) {
      const uint32_t error = platform::getLastError();
      return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
    }
    if (i + 1 == levels.size()) return removeTree(path, isDirectory(attributes));
    // Attributes read without following links: a link on the way never reads as a directory.
    if (!isDirectory(attributes)) return true;
  }
  return true;
}

bool removeEmptyDirectory(const std::string& directory) {
  return !isRefusedTree(directory) && platform::removeDirectory(directory);
}

bool moveFileReplacing(const std::string& source, const std::string& destination) {
  return !isRefusedTree(source) && !isRefusedTree(destination) && replaceFile(source, destination);
}

bool moveDirectoryTree(const std::string& source, const std::string& destination) {
  if (isRefusedTree(source) || isRefusedTree(destination)) return false;
  if (!pathExists(destination)) return replaceFile(source, destination);
  return mergeTree(source, destination);
}

uint64_t treeBytes(const std::string& directory) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return 0;
  uint64_t bytes = 0;
  do {
    if (!isDirectory(entry.attributes))
      bytes += entry.size;
    else if (!isDotEntry(entry.name))
      bytes += treeBytes(childPath(directory, entry.name));
  } while (search.next(entry));
  return bytes;
}

void listFilesByExtension(const std::string& directory, const std::string& extension, std::vector<std::string>& names) {
  if (isRefusedTree(directory)) return;
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return;
  const std::string needle = "." + extension;
  do {
    if (lowerAscii(entry.name).find(needle) != std::string::npos) names.push_back(entry.name);
  } while (search.next(entry));
}
