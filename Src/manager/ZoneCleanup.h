#pragma once
// The clean-up that starts every run: the target emptied, the scratch zone removed, the working
// directory emptied unless an interrupted run of the same versions may resume from it.
#include <string>
#include <vector>

#include "base/Outcome.h"

namespace ondravel::manager {

struct CleanupSettings {
  std::string cible;
  std::string flagFile;
  std::string extract;
  // The names of the run's versions, from the first up to the target.
  std::vector<std::string> runVersions;
};

// Refuses a target that exists without its mark (nothing changed, the flag file kept for the next
// initialisation). Removes the flag file, empties the target directory but for its mark and
// removes the scratch zone; empties the plain files of the working directory (the state file
// kept) and FICHIER_EN_COURS and CURRENT_VERSION unless an interrupted run of one of runVersions
// may resume (a close code PARTIELLE or REPRISE_POSSIBLE, and CURRENT_VERSION naming one of them);
// then FERMETURE "" (statefile::runBegins). Success; on failure kZonesNotPrepared at the first step
// that failed, the state untouched, or kStateNotSaved when the state file did not take the keys.
// Logged under CGestionMaj::cleanDirectories; publishes nothing.
Outcome cleanZones(const CleanupSettings& zones);

}  // namespace ondravel::manager
