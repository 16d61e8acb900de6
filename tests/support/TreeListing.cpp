/*
 * Flattens a directory tree into a sorted map of strings, so that two trees can be compared as two
 * maps. A single recursive walk fills the map, and modeText supplies the permission part for
 * directories and files.
 */
#include "support/TreeListing.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/TempDir.h"

namespace testsupport {

namespace {

std::string modeText(const std::string& path) {
  // lstat describes a link itself; the mask keeps the setuid, setgid and sticky bits, so 0100644
  // becomes "0644".
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "?";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return text;
}

}  // namespace

std::map<std::string, std::string> treeListing(const std::string& root, const std::set<std::string>& skip) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> listing;
  std::error_code error;
  // symlink_status does not follow links, so a root that is itself a link gives an empty map.
  if (!fs::is_directory(fs::symlink_status(root, error))) return listing;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    // Only depth 0 is matched against skip; without stopping the descent, a skipped directory's
    // children would still be listed.
    if (it.depth() == 0 && skip.count(relative)) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    const std::string path = it->path().string();
    // Links are tested first because is_directory follows them.
    if (it->is_symlink(error))
      listing[relative] = "link " + fs::read_symlink(it->path(), error).string();
    else if (it->is_directory(error))
      listing[relative] = "dir " + modeText(path);
    else
      listing[relative] = "file " + modeText(path) + " " + readFile(path);
  }
  return listing;
}

}  // namespace testsupport
