#pragma once
// The loop of a download run over the versions of the list: each one begun in the state file,
// then downloaded, confirmed and staged, or staged again from the store.
#include <string>

#include "base/DownloadRun.h"
#include "base/Outcome.h"
#include "procedures/AgentClient.h"
#include "procedures/CDownloadProc.h"
#include "procedures/CVersionProc.h"
#include "releaseindex/ReleaseIndex.h"

namespace ondravel::manager {

// What the loop starts from: the version the host runs (NUMERO_VERSION), the predecessor of the
// first version; and the version the state file records as in progress (CURRENT_VERSION), which
// the loop resumes when it comes to it.
struct LoopStart {
  std::string installedVersion;
  std::string recordedVersion;
};

// The place in the list where a run to the target starts: the last version whose package the index
// gives as a whole tree among those from the first up to the target or the first blocking one,
// whichever comes first (a blocking version must be staged, and stops the run); the first (0) when
// there is none, or no index. The versions before it are neither downloaded nor confirmed: the
// whole tree leaves nothing of them in the target.
int32_t firstVersionToRun(int32_t target, const CVersionProc& versions, const releaseindex::ReleaseIndex* index);

// Processes the versions of the list from the run's current index up to its target, a blocking
// version or a failure, on the download thread: each begun (statefile::versionStarts, with
// FICHIER_EN_COURS emptied for a version downloaded afresh), then CDownloadProc::downloadVersion
// (resuming the recorded version) or decompressOnly for a stored one, with the run's predecessor
// the version staged before it (for the first, the version the list puts before it: the host's
// own, or the last one skipped before a whole tree). A stop request ends the thread before a version
// (StopPoint::BetweenVersions). The run's current index names the version in progress and, at the
// end, the last one processed. The outcome of the last version processed; kStateNotSaved,
// published, when a version could not be begun (that version not begun).
Outcome runVersions(base::DownloadRun& run, const CVersionProc& versions, CDownloadProc& procedure,
                    procedures::AgentClient& client, const LoopStart& start);

}  // namespace ondravel::manager
