#include "config/TargetMark.h"

#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/RealPath.h"

namespace targetmark {

namespace {
// A version name of 255 characters, '|' and a full path of 4095: longer lines are no flag of ours.
constexpr size_t kFlagLineCapacity = 4352;
// What a user who opens the mark reads.
constexpr const char* kMarkText =
    "This directory is the target (CIBLE) of the Ondravel update component: it is emptied at the start of every "
    "update, all but this file.\n";

std::string markPath(const std::string& cible) { return platform::childPath(cible, kTargetMark); }
}  // namespace

bool isMarked(const std::string& cible) { return !cible.empty() && platform::isRegularFileItself(markPath(cible)); }

bool holdsForeignEntries(const std::string& cible) {
  return !cible.empty() && pathExists(cible) && !isEmptyDirectory(cible) && !isMarked(cible);
}

bool namedByFlagFile(const std::string& cible, const std::string& flagFile) {
  if (cible.empty() || flagFile.empty()) return false;
  StdioFile flag(platform::openRegularFileForReading(flagFile));
  std::string line;
  if (!flag || !readLinePiece(flag.get(), kFlagLineCapacity, line)) return false;
  const std::string::size_type bar = line.find('|');
  if (bar == std::string::npos || bar + 1 == line.size()) return false;
  const std::string staged = platform::resolvedPath(line.substr(bar + 1));
  return !staged.empty() && staged == platform::resolvedPath(cible);
}

bool mark(const std::string& cible) {
  return isMarked(cible) || platform::createRegularFile(markPath(cible), kMarkText);
}

}  // namespace targetmark
