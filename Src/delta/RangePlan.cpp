#include "delta/RangePlan.h"

#include <algorithm>

namespace ondravel::delta {

std::vector<ByteRange> mergedRanges(const std::vector<ByteRange>& ranges, uint64_t gap) {
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().last + 1 + gap)
      merged.back().last = range.last;
    else
      merged.push_back(range);
  }
  return merged;
}

std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges, size_t perRequest) {
  std::vector<std::vector<ByteRange>> requests;
  for (size_t at = 0; at < ranges.size(); at += perRequest)
    requests.emplace_back(ranges.begin() + static_cast<std::ptrdiff_t>(at),
                          ranges.begin() + static_cast<std::ptrdiff_t>(std::min(at + perRequest, ranges.size())));
  return requests;
}

}  // namespace ondravel::delta
