#include "config/StopPoint.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "config/StateFile.h"
#include "fs/DirectoryTree.h"
#include "platform/Thread.h"

namespace statefile = ondravel::config::statefile;

namespace {
// The lines keep the names of the operations that look at the stop request.
constexpr const char* kPartsOperation = "CDownloadProc::traiteFichier";
constexpr const char* kVersionsOperation = "CGestionMaj::downloadUntil";
constexpr uint32_t kPartsExitCode = 0;
constexpr uint32_t kVersionsExitCode = 1;
}  // namespace

void stopDownloadThread(StopPoint point, const std::function<void()>& release, const std::string& fileList) {
  const bool betweenParts = point == StopPoint::BetweenParts;
  const char* operation = betweenParts ? kPartsOperation : kVersionsOperation;
  const bool saved = betweenParts ? statefile::stopBetweenParts() : statefile::stopBetweenVersions();
  // The stop could not be recorded: the next run will not resume, and the host hears why.
  if (!saved) CErreur::getInstance()->publish(Outcome::failure(code::kStateNotSaved));
  release();
  if (!fileList.empty() && !removeFile(fileList))
    OND_LOG_WARN(operation, "traiteFichier() -> inter0.tmp, non bloquant");
  OND_LOG_INFO(operation, "ExitThread");
  platform::exitThread(betweenParts ? kPartsExitCode : kVersionsExitCode);
}
