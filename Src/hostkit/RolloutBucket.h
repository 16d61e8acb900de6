#pragma once
// The rollout bucket of an installation, as the component keeps it in its working directory and a
// host shows it (ondravel info): drawn once from 0 to kRolloutBuckets - 1, in the hidden file
// kBucketRecord, which no clean-up or purge of EXTRACT removes. Its text:
//   ondravel-rollout 1
//   bucket N
#include <cstdint>
#include <optional>
#include <string>

namespace ondravel::hostkit {

inline constexpr uint32_t kRolloutBuckets = 10000;
inline constexpr const char* kBucketRecord = ".ondravel-rollout";
inline constexpr const char* kBucketFormatLine = "ondravel-rollout 1";

// The record's text for a bucket.
std::string bucketRecordText(uint32_t bucket);
// The bucket a record's text holds; nothing when the text is not exactly a record's.
std::optional<uint32_t> readBucketRecord(const std::string& text);

}  // namespace ondravel::hostkit
