#pragma once
// The name under which a version's package is kept and looked up: "inter" + file name + "." +
// extraction-mode word. Two versions of one discovery never share it.
#include <string>

#include "hostkit/WorkingZones.h"

// What every package name begins with.
inline constexpr const char kPackagePrefix[] = "inter";

std::string packageName(const std::string& fileName, const std::string& extractMode);

// The package's place in the store: the working directory, "MajListe", the package name, each pair
// of parts joined by join (a separator always, or only where the first part lacks one).
template <typename Join>
std::string storedPackagePath(const std::string& extract, const std::string& package, Join join) {
  return join(join(extract, kMajListe), package);
}
