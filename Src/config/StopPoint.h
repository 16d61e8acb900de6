#pragma once
// What a stop request leaves on disk. The download thread looks at the run's stop request at two
// points; at either it records in the state file how far the run got (config/StateFile.h), so
// that the next run knows whether it may resume, and ends itself.
#include <cstdint>
#include <functional>
#include <string>

enum class StopPoint {
  // In the file loop, before a part of a version is fetched (statefile::stopBetweenParts): the
  // next run resumes the version at that part. The file list being read is removed. Exit code 0.
  BetweenParts,
  // In the download driver, before a version starts (statefile::stopBetweenVersions): the next
  // run purges the working directory and starts again. Exit code 1.
  BetweenVersions,
};

// Ends the download thread at the stop point: the point's transition of the state file (a save
// that fails publishes code::kStateNotSaved), then release (the caller lets go of what it holds:
// the in-transfer flag, an open file list), removes fileList when one is given, logs "ExitThread"
// and exits the thread with the point's code.
[[noreturn]] void stopDownloadThread(StopPoint point, const std::function<void()>& release,
                                     const std::string& fileList = {});
