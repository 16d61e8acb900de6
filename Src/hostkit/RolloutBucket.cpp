/*
 * Writes a bucket record and reads it back, both built from the same format line and keyword so
 * that the two agree.
 */
#include "hostkit/RolloutBucket.h"

#include "hostkit/IndexFields.h"

namespace ondravel::hostkit {

namespace {
constexpr const char* kBucketKeyword = "bucket ";
}  // namespace

std::string bucketRecordText(uint32_t bucket) {
  return std::string(kBucketFormatLine) + "\n" + kBucketKeyword + std::to_string(bucket) + "\n";
}

std::optional<uint32_t> readBucketRecord(const std::string& text) {
  const std::string head = std::string(kBucketFormatLine) + "\n" + kBucketKeyword;
  // A text equal to head ends in the keyword's blank and is refused here, so the length computed
  // below cannot fall under zero.
  if (text.compare(0, head.size(), head) != 0 || text.back() != '\n') return std::nullopt;
  const std::string digits = text.substr(head.size(), text.size() - head.size() - 1);
  uint64_t bucket = 0;
  // Four digits at most: kRolloutBuckets - 1 has four.
  if (!readNumber(digits, 4, bucket) || bucket >= kRolloutBuckets) return std::nullopt;
  return static_cast<uint32_t>(bucket);
}

}  // namespace ondravel::hostkit
