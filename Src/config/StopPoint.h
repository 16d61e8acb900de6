#pragma once
// What a stop request leaves on disk. The download thread looks at the stop flag at two points;
// at either it records in the state file how far the run got, so that the next run knows whether
// it may resume, and ends itself.
#include <cstdint>
#include <functional>
#include <string>

enum class StopPoint {
  // In the file loop, before a part of a version is fetched: FICHIER_EN_COURS and EMPREINTE_LISTE
  // keep the part (the loop has just recorded them) and FERMETURE becomes "PARTIELLE", so the next
  // run resumes the version at that part. The file list being read is removed. Exit code 0.
  BetweenParts,
  // In the download driver, before a version starts: FICHIER_EN_COURS and CURRENT_VERSION are
  // emptied and FERMETURE becomes "PARTIELLE", so the next run purges the working directory and
  // starts again. Exit code 1.
  BetweenVersions,
};

// Ends the download thread at the stop point: logs the stop, writes the state keys above (a save
// that fails publishes code::kStateNotSaved), calls
// release (the caller lets go of what it holds: the in-transfer flag, an open file list), removes
// fileList when one is given, logs "ExitThread" and exits the thread with the point's code.
[[noreturn]] void stopDownloadThread(StopPoint point, const std::function<void()>& release,
                                     const std::string& fileList = {});
