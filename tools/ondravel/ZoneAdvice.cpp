#include "ZoneAdvice.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "hostkit/WorkingZones.h"

namespace fs = std::filesystem;

namespace {

// The absolute path with the links and dots of its existing part resolved; empty for an empty path.
fs::path resolved(const std::string& path) {
  if (path.empty()) return fs::path();
  std::error_code error;
  const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path() : full;
}

// True when directory is path itself or one of its ancestors; both resolved.
bool isSameOrAncestor(const fs::path& directory, const fs::path& path) {
  if (directory.empty()) return false;
  const auto [left, right] = std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
  // A resolved directory may end with an empty element, as "/" does.
  return left == directory.end() || (std::next(left) == directory.end() && left->empty());
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// A directory of someone's files: entries, and no mark of the component (a regular file itself).
bool holdsForeignEntries(const std::string& cible) {
  std::error_code error;
  if (cible.empty() || !fs::exists(cible, error)) return false;
  if (fs::is_directory(cible, error) && fs::is_empty(cible, error)) return false;
  return fs::symlink_status(fs::path(cible) / kTargetMark, error).type() != fs::file_type::regular;
}

// A target that holds one of these was refused for it: emptying it is no advice to give.
bool holdsAKeptDirectory(const fs::path& target, const HostConfiguration& configuration, const std::string& library) {
  std::error_code error;
  std::vector<std::string> kept = {".", configuration.value("EXTRACT"), fs::read_symlink("/proc/self/exe", error),
                                   library};
  if (!configuration.fromServer()) kept.push_back(configuration.value("LOCAL_DIR"));
  return std::any_of(kept.begin(), kept.end(),
                     [&](const std::string& directory) { return isSameOrAncestor(target, resolved(directory)); });
}

}  // namespace

std::string zoneAdvice(const HostConfiguration& configuration, const std::string& library) {
  const std::string cible = configuration.value("CIBLE");
  for (const char* key : {"EXTRACT", "CIBLE"}) {
    const std::string path = configuration.value(key);
    if (!path.empty() && path[0] == '~')
      return std::string(key) + " " + path +
             " starts with ~, which only a shell turns into the home directory: " + "give the full path";
  }
  const fs::path target = resolved(cible);
  const fs::path home = resolved(homeDirectory());
  if (!home.empty() && isSameOrAncestor(target, home))
    return "CIBLE " + cible + " is the home directory or holds it, and the component empties CIBLE at every update: " +
           "choose a directory of its own for CIBLE";
  if (holdsAKeptDirectory(target, configuration, library) || !holdsForeignEntries(cible)) return std::string();
  return "CIBLE " + cible + " holds files that the component did not put there (it marks a directory of its own with " +
         kTargetMark + "), and it empties CIBLE at every update: empty it, or choose another directory for CIBLE";
}
