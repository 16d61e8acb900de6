#pragma once
// The byte ranges of a zchunk file that a rebuild fetches: the chunks its source lacks, the small
// gaps between them merged (a gap costs fewer bytes than a range's own multipart header, a few
// dozen, plus its line in the request), then grouped into requests of at most kMaxRangesPerRequest
// ranges, the most a server takes in one Range field (nginx's max_ranges, a request line's room).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondravel::delta {

inline constexpr size_t kMaxRangesPerRequest = 64;
// Two ranges this close or closer are fetched as one.
inline constexpr uint64_t kMergedGap = 256;

// The bytes first to last, both included (as a Range field writes them).
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;

  uint64_t size() const { return last - first + 1; }
  bool operator==(const ByteRange& other) const { return first == other.first && last == other.last; }
};

// The ranges in the file's order, each two that are at most gap bytes apart joined; the ranges
// must come in that order and must not overlap.
std::vector<ByteRange> mergedRanges(const std::vector<ByteRange>& ranges, uint64_t gap = kMergedGap);
// The ranges cut into requests of at most perRequest ranges each, in order.
std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges,
                                               size_t perRequest = kMaxRangesPerRequest);

}  // namespace ondravel::delta
