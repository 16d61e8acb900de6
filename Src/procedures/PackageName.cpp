#include "procedures/PackageName.h"

#include "config/CInterConfiguration.h"

std::string packageName(const std::string& fileName, const std::string& extractMode) {
  return "inter" + fileName + "." + extractMode;
}

std::string packageName(const CMajElement* element) {
  const char* mode = CInterConfiguration::getInstance()->getExtractMode();
  return packageName(element->getFileName(), mode ? mode : "");
}
