#include "procedures/PackageName.h"

#include "config/CInterConfiguration.h"

std::string packageName(const CMajElement* element) {
  const char* mode = CInterConfiguration::getInstance()->getExtractMode();
  return "inter" + element->getFileName() + "." + (mode ? mode : "");
}
