/*
 * Applies a package's form to the target directory, around the move that places the version's tree
 * there. prepare() comes before the move and empties the target for a whole package; settle()
 * comes after it, does the listed removals and writes the record. The state kept from one settle()
 * to the next makes that record describe the run so far, not just the last version.
 */
#include "procedures/StagedTree.h"

#include "archive/EntryName.h"
#include "base/Log.h"
#include "fs/DirectoryTree.h"
#include "hostkit/StagedRecord.h"
#include "hostkit/WorkingZones.h"
#include "platform/AtomicSave.h"
#include "platform/LastError.h"
#include "platform/Paths.h"

namespace ondravel::procedures {

namespace {
// The staging's steps have always been logged under this name.
constexpr const char* kOperation = "CDownloadProc::extractVersion";

bool removeOne(const std::string& target, const std::string& path) {
  if (!isSafeRemoval(path)) {
    OND_LOG_ERROR_REPORT(kOperation,
                         "Erreur extractVersion() -> chemin à retirer refusé : '" + logmsg::escaped(path) + "'");
    return false;
  }
  if (removeBelow(target, entryname::normalised(path))) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> '" + logmsg::escaped(path) + "' non retiré de '" +
                                       logmsg::escaped(target) + "' : " + platform::lastErrorText());
  return false;
}
}  // namespace

bool isSafeRemoval(const std::string& path) {
  // The check reads the normalised name, the same form removeOne() passes to removeBelow(), so the
  // name checked is the name removed.
  const std::string name = entryname::normalised(path);
  return !name.empty() && !platform::isPathSeparator(name.front()) && !entryname::climbsOut(name);
}

bool StagedTree::prepare(const std::string& target, const releaseindex::IndexedVersion& version) {
  if (version.form != releaseindex::PackageForm::kWhole) return true;
  if (purgeDirectory(target, kTargetMark)) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> purge de zone4 '" + logmsg::escaped(target) +
                                       "' avant une arborescence complète : " + platform::lastErrorText());
  return false;
}

bool StagedTree::settle(const std::string& target, const releaseindex::IndexedVersion& version) {
  if (version.form == releaseindex::PackageForm::kWhole) {
    m_whole = true;
    m_removed.clear();
  } else {
    for (const std::string& path : version.removals) {
      if (!removeOne(target, path)) return false;
      // Take changes removing a, then a whole tree, then changes removing b: b is still removed
      // from the target, but the record says whole, with an empty list.
      if (!m_whole) m_removed.push_back(path);
    }
  }
  // An index of an earlier publisher says nothing of the tree: the host lays it over, as before.
  if (version.form == releaseindex::PackageForm::kLaidOver) return true;
  const std::string record = platform::childPath(target, kStagedRecord);
  // Written last, so that a refused or failed removal returns before any record lists it as done.
  if (platform::writeFileAtomically(record, recordText(version.name))) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> écriture de '" + logmsg::escaped(record) +
                                       "' : " + platform::lastErrorText());
  return false;
}

std::string StagedTree::recordText(const std::string& version) const {
  return ondravel::hostkit::stagedRecordText({version, m_whole, m_removed});
}

}  // namespace ondravel::procedures
