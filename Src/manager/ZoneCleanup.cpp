#include "manager/ZoneCleanup.h"

#include <algorithm>
#include <optional>

#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "config/StateFile.h"
#include "config/TargetMark.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "platform/Paths.h"
#include "procedures/FlagFile.h"

namespace ondravel::manager {

namespace statefile = config::statefile;

namespace {

constexpr const char* kOperation = "CGestionMaj::cleanDirectories";
constexpr Outcome kNotPrepared = Outcome::failure(code::kZonesNotPrepared);

// The target emptied but for its mark, the flag file that named it first removed; a target that
// exists without the mark is refused before anything changes, so that the flag file still names it
// for the next initialisation.
Outcome targetEmptied(const CleanupSettings& zones) {
  if (pathExists(zones.cible) && !targetmark::isMarked(zones.cible)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> MajDist '" + logmsg::escaped(zones.cible) +
                                         "' sans la marque " + kTargetMark + ", non vidé");
    return kNotPrepared;
  }
  if (!procedures::deleteFileFlag(zones.flagFile)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> Majdist.tmp non détruit");
    return kNotPrepared;
  }
  if (!purgeDirectory(zones.cible, kTargetMark)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> purge MajDist");
    return kNotPrepared;
  }
  OND_LOG_INFO(kOperation, "Purge Zone 4");
  return Outcome::success();
}

// The scratch zone of an earlier unpacking, emptied and removed when there is one.
Outcome scratchRemoved(const std::string& extract) {
  const std::string scratch = platform::childPath(extract, kMajDecomp);
  if (!pathExists(scratch)) return Outcome::success();
  if (!purgeDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> purge MajDecomp");
    return kNotPrepared;
  }
  if (!removeEmptyDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> suppression MajDecomp");
    return kNotPrepared;
  }
  OND_LOG_INFO(kOperation, "Purge Zone 3");
  return Outcome::success();
}

// The first zone keeps what an interrupted run downloaded only when the close code says the run
// may resume and the state still names a version of this run and a file.
bool workingDirectoryPurged(const std::vector<std::string>& runVersions) {
  // A working directory that no run has used yet holds no close code: nothing to resume or warn of.
  const std::optional<std::string> recorded = statefile::recordedClose();
  if (!recorded) return true;
  const std::string& fermeture = *recorded;
  if (fermeture == statefile::kClosePartial || fermeture == statefile::kCloseResumePossible) {
    // A version name holds at most 253 characters: one cut at 255 is listed no more than it was.
    const std::string current = statefile::recordedVersion();
    return current.empty() || std::find(runVersions.begin(), runVersions.end(), current) == runVersions.end();
  }
  if (fermeture == statefile::kCloseDone) return true;
  // Written by earlier releases' file loop once a part was received, until the next part began:
  // known, and never resumed.
  if (fermeture == statefile::kCloseResumeImpossible) {
    OND_LOG_INFO(kOperation, "Code de fermeture REPRISE_IMPOSSIBLE : pas de reprise du téléchargement précédent");
    return true;
  }
  OND_LOG_WARN(kOperation, "Le fichier code de fermeture inconnu");
  return true;
}

}  // namespace

Outcome cleanZones(const CleanupSettings& zones) {
  if (const Outcome target = targetEmptied(zones); !target.ok()) return target;
  if (const Outcome scratch = scratchRemoved(zones.extract); !scratch.ok()) return scratch;
  const bool purge = workingDirectoryPurged(zones.runVersions);
  if (purge && !purgeFiles(zones.extract, CInterConfiguration::kStateFileName)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> vidage Zone1");
    return kNotPrepared;
  }
  if (!statefile::runBegins(purge)) return Outcome::failure(code::kStateNotSaved);
  if (purge) OND_LOG_INFO(kOperation, "Purge Zone 1");
  return Outcome::success();
}

}  // namespace ondravel::manager
