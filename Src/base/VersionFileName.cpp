#include "base/VersionFileName.h"

#include <algorithm>

#include "base/ByteEscape.h"

std::string versionFileName(const std::string& name) {
  std::string fileName = byteEscaped(name, "%", [](unsigned char byte) { return byte != '_' && byte != '%'; });
  std::replace(fileName.begin(), fileName.end(), '.', '_');
  return fileName;
}

bool versionOfFileName(const std::string& fileName, std::string& name) {
  std::string version;
  for (size_t i = 0; i < fileName.size(); ++i) {
    if (fileName[i] != '%') {
      version += fileName[i] == '_' ? '.' : fileName[i];
    } else if (i + 2 < fileName.size() && hexDigit(fileName[i + 1]) >= 0 && hexDigit(fileName[i + 2]) >= 0) {
      version += static_cast<char>(hexDigit(fileName[i + 1]) * 16 + hexDigit(fileName[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  // Only the one spelling versionFileName gives names a version: "1%2E1" is no file name of "1.1".
  if (versionFileName(version) != fileName) return false;
  name = version;
  return true;
}
