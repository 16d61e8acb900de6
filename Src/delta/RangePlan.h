#pragma once
// The byte ranges of a zchunk file that a rebuild fetches: the chunks its source lacks, the small
// gaps between them merged (a gap costs fewer bytes than a range's own multipart header, a few
// dozen, plus its line in the request), then grouped into requests of at most kMaxRangesPerRequest
// ranges, the most a server takes in one Range field (nginx's max_ranges), and of at most
// kMaxRangeText characters of ranges, so that the Range line keeps within the transport's bound of
// a request line (httptext::kMaxRequestLineLength, 1027) with room for the request's other lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteRange.h"

namespace ondravel::delta {

inline constexpr size_t kMaxRangesPerRequest = 64;
// Two ranges this close or closer are fetched as one.
inline constexpr uint64_t kMergedGap = 256;
// The characters of a request's ranges ("0-99,200-299") at most.
inline constexpr size_t kMaxRangeText = 960;

using ondravel::ByteRange;

// The ranges in the file's order, each two that are at most gap bytes apart joined; the ranges
// must come in that order and must not overlap.
std::vector<ByteRange> mergedRanges(const std::vector<ByteRange>& ranges, uint64_t gap = kMergedGap);
// The ranges cut into requests of at most perRequest ranges and maxText characters of ranges each,
// in order.
std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges,
                                               size_t perRequest = kMaxRangesPerRequest,
                                               size_t maxText = kMaxRangeText);

}  // namespace ondravel::delta
