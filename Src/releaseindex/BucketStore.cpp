#include "releaseindex/BucketStore.h"

#include <optional>

#include "base/StdioFile.h"
#include "hostkit/RolloutBucket.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"
#include "signature/BoundedText.h"
#include "signature/Sodium.h"

namespace releaseindex {

namespace {
// A record is some twenty bytes: anything far longer is not one.
constexpr size_t kMaxRecord = 256;

std::optional<uint32_t> keptBucket(const std::string& path) {
  StdioFile file(platform::openZoneStream(path, platform::ZoneAccess::Read));
  if (!file) return std::nullopt;
  std::string text;
  if (signature::readBoundedStream(file.get(), kMaxRecord, text) != signature::TextRead::Read) return std::nullopt;
  return ondravel::hostkit::readBucketRecord(text);
}

}  // namespace

InstallationBucket installationBucket(const std::string& workingDirectory) {
  InstallationBucket result;
  // Without a working directory the record would be written at the root of the file system.
  if (workingDirectory.empty()) {
    result.bucket = signature::randomBelow(ondravel::hostkit::kRolloutBuckets);
    result.origin = InstallationBucket::Origin::Unsaved;
    return result;
  }
  result.path = platform::childPath(workingDirectory, ondravel::hostkit::kBucketRecord);
  if (const std::optional<uint32_t> kept = keptBucket(result.path)) {
    result.bucket = *kept;
    return result;
  }
  result.bucket = signature::randomBelow(ondravel::hostkit::kRolloutBuckets);
  const bool saved = platform::writeFileAtomically(result.path, ondravel::hostkit::bucketRecordText(result.bucket));
  result.origin = saved ? InstallationBucket::Origin::Drawn : InstallationBucket::Origin::Unsaved;
  return result;
}

}  // namespace releaseindex
