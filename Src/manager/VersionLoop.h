#pragma once
// The loop of a download run over the versions of the list: each one begun in the state file,
// then downloaded, confirmed and staged, or staged again from the store.
#include <string>

#include "base/DownloadRun.h"
#include "base/Outcome.h"
#include "procedures/AgentClient.h"
#include "procedures/CDownloadProc.h"
#include "procedures/CVersionProc.h"

namespace ondravel::manager {

// What the loop starts from: the version the host runs (NUMERO_VERSION), the predecessor of the
// first version; and the version the state file records as in progress (CURRENT_VERSION), which
// the loop resumes when it comes to it.
struct LoopStart {
  std::string installedVersion;
  std::string recordedVersion;
};

// Processes the versions of the list from the run's current index up to its target, a blocking
// version or a failure, on the download thread: each begun (statefile::versionStarts, with
// FICHIER_EN_COURS emptied for a version downloaded afresh), then CDownloadProc::downloadVersion
// (resuming the recorded version) or decompressOnly for a stored one, with the run's predecessor
// the version staged before it. A stop request ends the thread before a version
// (StopPoint::BetweenVersions). The run's current index names the version in progress and, at the
// end, the last one processed. The outcome of the last version processed; kStateNotSaved,
// published, when a version could not be begun (that version not begun).
Outcome runVersions(base::DownloadRun& run, const CVersionProc& versions, CDownloadProc& procedure,
                    procedures::AgentClient& client, const LoopStart& start);

}  // namespace ondravel::manager
