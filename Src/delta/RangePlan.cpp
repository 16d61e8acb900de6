#include "delta/RangePlan.h"

#include <string>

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

namespace {
// "first-last" as the Range field writes it.
size_t textOf(const ByteRange& range) {
  return std::to_string(range.first).size() + 1 + std::to_string(range.last).size();
}
}  // namespace

std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges, size_t perRequest,
                                               size_t maxText) {
  std::vector<std::vector<ByteRange>> requests;
  size_t text = 0;
  for (const ByteRange& range : ranges) {
    // A comma before every range but a request's first.
    if (requests.empty() || requests.back().size() >= perRequest || text + 1 + textOf(range) > maxText) {
      requests.emplace_back();
      text = 0;
    }
    text += (requests.back().empty() ? 0 : 1) + textOf(range);
    requests.back().push_back(range);
  }
  return requests;
}

}  // namespace ondravel::delta
