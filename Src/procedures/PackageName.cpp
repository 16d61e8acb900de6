#include "procedures/PackageName.h"

std::string packageName(const std::string& fileName, const std::string& extractMode) {
  return kPackagePrefix + fileName + "." + extractMode;
}
