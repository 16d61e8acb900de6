#include "manager/VersionLoop.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "config/StateFile.h"
#include "config/StopPoint.h"

namespace ondravel::manager {

namespace statefile = config::statefile;

int32_t firstVersionToRun(int32_t target, const CVersionProc& versions, const releaseindex::ReleaseIndex* index) {
  int32_t first = 0;
  if (!index) return first;
  for (int32_t i = 0; i <= target && i < versions.getNombreVersion(); ++i) {
    const CMajElement* element = versions.getInfosVersion(i);
    const releaseindex::IndexedVersion* indexed = index->find(element->getName());
    if (indexed && indexed->form == releaseindex::PackageForm::kWhole) first = i;
    if (element->getBlocking()) break;
  }
  return first;
}

Outcome runVersions(base::DownloadRun& run, const CVersionProc& versions, CDownloadProc& procedure,
                    procedures::AgentClient& client, const LoopStart& start) {
  static const char* const kOperation = "CGestionMaj::downloadUntil";
  std::string previousVersion = start.recordedVersion;
  // The host reads the index as the version in progress: it moves on as each version is left.
  int32_t index = run.currentIndex();
  // What a package's trusted comment may name as its predecessor: the version staged before it, or
  // before the first, the one the list puts there (the publisher signs each version after the one
  // before it in the depot).
  run.setPredecessor(index > 0 ? versions.getInfosVersion(index - 1)->getName() : start.installedVersion);
  Outcome last;
  bool more = true;
  while (index <= run.targetIndex() && more) {
    CMajElement* element = versions.getInfosVersion(index);
    OND_LOG_DEBUG(kOperation, "KESTRAND_API TELECHARGEMENT VERSION " + element->getName());
    if (run.stopRequested()) stopDownloadThread(StopPoint::BetweenVersions, [&run] { run.setInTransfer(0); });
    if (element->getBlocking()) more = false;
    // A stored package that the index does not name is fetched anew.
    if (element->getSaved()) procedure.dropStalePackage(element);
    // A version downloaded afresh has no file yet: its name and that, in one save.
    const bool afresh = !element->getSaved() && element->getName() != previousVersion;
    if (!statefile::versionStarts(element->getName(), afresh)) {
      // The version is not begun: the state would not say which one a resume goes on with.
      last = Outcome::failure(code::kStateNotSaved);
      CErreur::getInstance()->publish(last);
      run.setCurrentIndex(++index);
      break;
    }
    if (element->getSaved()) {
      last = procedure.decompressOnly(run, element);
    } else {
      if (afresh)
        previousVersion.clear();
      else
        run.setResume(true);
      last = procedure.downloadVersion(client, run, element);
    }
    if (!last.ok()) more = false;
    run.setPredecessor(element->getName());
    // Read for the debug log only: the codes as the host sees them after each version.
    CErreur::getInstance()->traceErreur(kOperation);
    run.setCurrentIndex(++index);
  }
  run.setCurrentIndex(--index);
  return last;
}

}  // namespace ondravel::manager
