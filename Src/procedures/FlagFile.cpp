#include "procedures/FlagFile.h"

#include <cstdio>

#include "base/Log.h"
#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "platform/ZoneFile.h"

namespace ondravel::procedures {

bool createFileFlag(const std::string& path, const std::string& version, const std::string& targetFullPath) {
  OND_LOG_ENTRY("CDownloadProc::createFileFlag");
  StdioFile flag(platform::openZoneStream(path, platform::ZoneAccess::Write));
  if (!flag) return false;
  const int written = std::fprintf(flag.get(), "%s|%s\n", version.c_str(), targetFullPath.c_str());
  return written >= 0 && closeStdioFile(flag);
}

bool deleteFileFlag(const std::string& path) {
  static const char* const kOperation = "CDownloadProc::deleteFileFlag";
  OND_LOG_ENTRY(kOperation);
  // Looked at, not opened: the open of a FIFO in its place would wait for a writer.
  if (!pathExists(path)) {
    OND_LOG_INFO(kOperation, "On suppose l'inexistance du fichier majdist.tmp");
    return true;
  }
  return removeFile(path) != 0;
}

}  // namespace ondravel::procedures
