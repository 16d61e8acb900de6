#pragma once
// The byte ranges of a zchunk file that a rebuild fetches: the chunks its source lacks, the small
// gaps between them merged (a gap costs fewer bytes than a range's own multipart header, a few
// dozen, plus its line in the request), then grouped into requests of at most kMaxRangesPerRequest
// ranges, the most a server takes in one Range field (nginx's max_ranges), and of at most
// kMaxRangeText characters of ranges, so that the Range line keeps within the transport's bound of
// a request line (httptext::kMaxRequestLineLength, 1027) with room for the request's other lines,
// and of at most kMaxRequestBytes bytes: the transport writes an answer to disk before it hands its
// bytes on, so that this bounds both that file and what a stop during a request loses (a larger
// range goes in pieces, over several requests).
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
// The bytes of a request's ranges at most.
inline constexpr uint64_t kMaxRequestBytes = uint64_t{8} << 20;

using ondravel::ByteRange;

// The ranges in the file's order, each two that are at most gap bytes apart joined; the ranges
// must come in that order and must not overlap.
std::vector<ByteRange> mergedRanges(const std::vector<ByteRange>& ranges, uint64_t gap = kMergedGap);
// The ranges cut into requests of at most perRequest ranges, maxText characters of ranges and
// maxBytes bytes each (at least 1), in order; a range of more than maxBytes bytes is cut into
// pieces of maxBytes, its last one shorter.
std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges,
                                               size_t perRequest = kMaxRangesPerRequest, size_t maxText = kMaxRangeText,
                                               uint64_t maxBytes = kMaxRequestBytes);

}  // namespace ondravel::delta
