#include "fs/DirectoryTree.h"

#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

using platform::childPath;
using platform::DirectorySearch;
using platform::FindData;
using platform::isDotEntry;

bool isDirectory(const FindData& entry) { return (entry.attributes & platform::kAttributeDirectory) != 0; }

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

int32_t removeEntry(const std::string& directory, const FindData& entry) {
  const std::string path = childPath(directory, entry.name);
  if (!isDirectory(entry)) return removeFile(path);
  return purgeDirectory(path) && removeEmptyDirectory(path);
}

// Below the destination a directory merges only into a directory, never through a symbolic link
// (an earlier package may have left one pointing anywhere) or into a file.
int32_t mergeChildDirectory(const std::string& source, const std::string& destination) {
  DirectorySearch search;
  FindData existing;
  if (search.first(destination, existing) && !isDirectory(existing)) return 0;
  return moveDirectoryTree(source, destination);
}

}  // namespace

int32_t removeFile(const std::string& path) {
  if (path.empty()) return 0;
  return platform::deleteFile(path) ? 1 : 0;
}

int32_t makeDirectory(const std::string& path) {
  if (path.empty()) return 0;
  return platform::createDirectory(path) ? 1 : 0;
}

int32_t makeDirectoryPath(const std::string& path) {
  if (path.empty()) return 0;
  std::string copy = path;
  for (size_t i = 1; i < copy.size(); ++i) {
    if (!platform::isPathSeparator(copy[i]) || copy[i - 1] == ':' || copy[i - 1] == '.') continue;
    makeDirectory(copy.substr(0, i));  // the level may exist already
    copy[i] = platform::kPathSeparator;
  }
  return makeDirectory(copy);
}

int32_t pathExists(const std::string& path) {
  DirectorySearch search;
  FindData entry;
  return search.first(path, entry) ? 1 : 0;
}

int32_t purgeFiles(const std::string& directory, const std::string& keptName) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return 1;
  do {
    if (isPlainFile(entry) && entry.name != keptName && !removeFile(childPath(directory, entry.name)))
      return 0;
  } while (search.next(entry));
  return 1;
}

int32_t purgeDirectory(const std::string& directory) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return 1;
  do {
    if (isDirectory(entry) && isDotEntry(entry.name)) continue;
    if (!removeEntry(directory, entry)) return 0;
  } while (search.next(entry));
  return 1;
}

int32_t removeEmptyDirectory(const std::string& directory) {
  if (directory.empty()) return 0;
  return platform::removeDirectory(directory) ? 1 : 0;
}

int32_t moveFileReplacing(const std::string& source, const std::string& destination) {
  if (platform::moveFileEx(source, destination,
                           platform::kMoveReplaceExisting | platform::kMoveWriteThrough)) {
    return 1;
  }
  return platform::moveFile(source, destination) ? 1 : 0;
}

int32_t moveDirectoryTree(const std::string& source, const std::string& destination) {
  if (!pathExists(destination)) {
    if (source.empty() || destination.empty()) return 0;
    return moveFileReplacing(source, destination);
  }
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(source), entry)) return 0;
  do {
    if (isDirectory(entry) && isDotEntry(entry.name)) continue;
    const std::string from = childPath(source, entry.name);
    const std::string to = childPath(destination, entry.name);
    const int32_t moved = isDirectory(entry) ? mergeChildDirectory(from, to) : moveFileReplacing(from, to);
    if (!moved) return 0;
  } while (search.next(entry));
  search.close();
  return removeEmptyDirectory(source);
}

void listFilesByExtension(const std::string& directory, const std::string& extension,
                          std::vector<std::string>& names) {
  DirectorySearch search;
  FindData entry;
  if (!search.first(entriesPattern(directory), entry)) return;
  const std::string needle = "." + extension;
  do {
    if (lowerAscii(entry.name).find(needle) != std::string::npos) names.push_back(entry.name);
  } while (search.next(entry));
}
