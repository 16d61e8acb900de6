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

std::vector<std::vector<ByteRange>> requestsOf(const std::vector<ByteRange>& ranges, size_t perRequest, size_t maxText,
                                               uint64_t maxBytes) {
  std::vector<std::vector<ByteRange>> requests;
  size_t text = 0;
  uint64_t bytes = 0;
  const auto add = [&](const ByteRange& piece) {
    // A comma before every range but a request's first.
    if (requests.empty() || requests.back().size() >= perRequest || text + 1 + textOf(piece) > maxText ||
        bytes + piece.size() > maxBytes) {
      requests.emplace_back();
      text = 0;
      bytes = 0;
    }
    text += (requests.back().empty() ? 0 : 1) + textOf(piece);
    bytes += piece.size();
    requests.back().push_back(piece);
  };
  for (const ByteRange& range : ranges) {
    for (uint64_t first = range.first;; first += maxBytes) {
      const uint64_t last = range.last - first < maxBytes ? range.last : first + maxBytes - 1;
      add({first, last});
      if (last == range.last) break;
    }
  }
  return requests;
}

}  // namespace ondravel::delta
