/*
 * Both overloads share one concatenation, so a name built from an element equals one built from
 * parts whenever the extraction modes match.
 */
#include "procedures/PackageName.h"

#include "base/Text.h"
#include "config/CInterConfiguration.h"

std::string packageName(const std::string& fileName, const std::string& extractMode) {
  return kPackagePrefix + fileName + "." + extractMode;
}

std::string packageName(const CMajElement* element) {
  return packageName(element->getFileName(), str(CInterConfiguration::getInstance()->getExtractMode()));
}
