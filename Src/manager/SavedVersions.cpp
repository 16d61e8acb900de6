/*
 * Turns the file names of the package store into versions: the directory is listed for the mode's
 * extension, then each name is cut between prefix and last dot and decoded, and those that do not
 * decode are dropped.
 */
#include "manager/SavedVersions.h"

#include "base/VersionFileName.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "platform/Paths.h"
#include "procedures/PackageName.h"

namespace ondravel::manager {

namespace {
// The version a stored package's name gives; false for a name that is no package of the mode.
bool versionOfPackage(const std::string& name, const std::string& mode, std::string& version) {
  static const std::string kPrefix = kPackagePrefix;
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  // The last dot counts, so dots inside the version stay: prefix + "1.2.zip" in mode "zip" gives
  // "1.2" to decode.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size() || name.substr(dot + 1) != mode) return false;
  // A dot within the prefix would make the unsigned length below wrap round.
  if (dot <= kPrefix.size()) return false;
  return versionOfFileName(name.substr(kPrefix.size(), dot - kPrefix.size()), version);
}
}  // namespace

std::vector<std::string> savedVersions(const std::string& extract, const std::string& mode) {
  std::vector<std::string> names;
  listFilesByExtension(platform::childPath(extract, kMajListe), mode, names);
  std::vector<std::string> versions;
  for (const std::string& name : names) {
    std::string version;
    if (versionOfPackage(name, mode, version)) versions.push_back(version);
  }
  return versions;
}

}  // namespace ondravel::manager
