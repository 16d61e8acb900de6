#include "config/StopPoint.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "platform/Thread.h"

namespace {
// The lines keep the names of the operations that look at the flag.
constexpr const char* kPartsOperation = "CDownloadProc::traiteFichier";
constexpr const char* kVersionsOperation = "CGestionMaj::downloadUntil";
constexpr uint32_t kPartsExitCode = 0;
constexpr uint32_t kVersionsExitCode = 1;
}  // namespace

void stopDownloadThread(StopPoint point, const std::function<void()>& release, const std::string& fileList) {
  const bool betweenParts = point == StopPoint::BetweenParts;
  const char* operation = betweenParts ? kPartsOperation : kVersionsOperation;
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  bool saved = true;
  if (betweenParts) {
    OND_LOG_INFO(operation, "On quitte le thread de téléchargement (paquet)!!!");
  } else {
    OND_LOG_INFO(operation, "On quitte le thread de téléchargement (M@J)!!!");
    // Every key is written, so that the document in memory, which a later run of this process
    // reads, holds the stop whatever the file took.
    saved = configuration->writeDataToDatFile(kFichierEnCours, "");
    saved = configuration->writeDataToDatFile(kCurrentVersion, "") && saved;
  }
  saved = configuration->writeDataToDatFile(kFermeture, "PARTIELLE") && saved;
  // The stop could not be recorded: the next run will not resume, and the host hears why.
  if (!saved) CErreur::getInstance()->publish(Outcome::failure(code::kStateNotSaved));
  release();
  if (!fileList.empty() && !removeFile(fileList))
    OND_LOG_WARN(operation, "traiteFichier() -> inter0.tmp, non bloquant");
  OND_LOG_INFO(operation, "ExitThread");
  platform::exitThread(betweenParts ? kPartsExitCode : kVersionsExitCode);
}
