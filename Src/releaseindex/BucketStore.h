#pragma once
// The rollout bucket of an installation (hostkit/RolloutBucket.h): read from the record of its
// working directory, or drawn once, uniformly from 0 to kBuckets - 1 with libsodium's random
// bytes, and kept there. The record is hidden, so no clean-up or purge of EXTRACT removes it.
#include <cstdint>
#include <string>

namespace releaseindex {

struct InstallationBucket {
  enum class Origin {
    Kept,     // read from the record
    Drawn,    // drawn now and recorded (no record yet, or one that is not a record)
    Unsaved,  // drawn now, but the record could not be saved: the next query draws again
  };
  uint32_t bucket = 0;
  Origin origin = Origin::Kept;
  std::string path;  // the record's
};

// The bucket the working directory keeps, or one drawn and recorded now. A link or a FIFO under
// the record's name is a leftover, removed (ZoneFile.h); a file that is not a record is replaced.
// Without a working directory (empty) nothing is written: the bucket is drawn for this query alone.
InstallationBucket installationBucket(const std::string& workingDirectory);

}  // namespace releaseindex
