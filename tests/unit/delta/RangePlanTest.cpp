/*
 * Checks how byte ranges are prepared for download: mergedRanges joins near neighbours, then
 * requestsOf shares the ranges out among requests. A request is limited in three ways, by its
 * number of ranges, by its bytes and by the length of its range text, and each limit has its own
 * test. Both bounds of a range are inclusive, which all the numbers here depend on.
 */
#include "delta/RangePlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ondravel::delta::ByteRange;

TEST(RangePlan, GapsUpToTheMergedGapAreFetchedWithTheirNeighbours) {
  struct Row {
    const char* what;
    std::vector<ByteRange> ranges;
    uint64_t gap;
    std::vector<ByteRange> merged;
  };
  // The gap is the count of bytes strictly between two ranges. From 9 to 266 there are 256, which
  // the bound of 256 still merges; from 9 to 267 there are 257, so the ranges stay apart.
  const Row rows[] = {
      {"none", {}, 256, {}},
      {"one", {{10, 19}}, 256, {{10, 19}}},
      {"adjacent", {{0, 9}, {10, 19}}, 0, {{0, 19}}},
      {"a gap of the bound", {{0, 9}, {266, 300}}, 256, {{0, 300}}},
      {"a gap beyond it", {{0, 9}, {267, 300}}, 256, {{0, 9}, {267, 300}}},
      {"three into two", {{0, 9}, {20, 29}, {1000, 1009}}, 100, {{0, 29}, {1000, 1009}}},
  };
  for (const Row& row : rows) EXPECT_EQ(ondravel::delta::mergedRanges(row.ranges, row.gap), row.merged) << row.what;
}

TEST(RangePlan, RequestsHoldAtMostTheirRanges) {
  std::vector<ByteRange> ranges;
  // Five bytes in every ten, too small to reach the other limits, so only the count of ranges
  // cuts: 130 gives 64, 64 and 2.
  for (uint64_t i = 0; i < 130; ++i) ranges.push_back({i * 10, i * 10 + 4});
  const auto requests = ondravel::delta::requestsOf(ranges);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].size(), 64u);
  EXPECT_EQ(requests[1].size(), 64u);
  EXPECT_EQ(requests[2].size(), 2u);
  EXPECT_EQ(requests[2].back(), ranges.back());
  EXPECT_TRUE(ondravel::delta::requestsOf({}).empty());
}

// A range larger than a request's bytes goes in pieces; small ones share requests up to the bound.
TEST(RangePlan, RequestsKeepTheirBytesWithinTheBound) {
  // The bound here is 100 bytes, so 0-249 becomes pieces of 100, 100 and 50. A range too large for
  // the room left is not used to fill it: after 0-49, the 120 bytes of 60-179 start a new request
  // and split into 100 and 20. The last row ends at the greatest 64-bit offset, where an exclusive
  // end would wrap to 0.
  const struct {
    const char* what;
    std::vector<ByteRange> ranges;
    std::vector<std::vector<ByteRange>> requests;
  } rows[] = {
      {"one range of the bound", {{0, 99}}, {{{0, 99}}}},
      {"one range beyond it", {{0, 249}}, {{{0, 99}}, {{100, 199}}, {{200, 249}}}},
      {"small ranges up to the bound", {{0, 39}, {100, 139}, {200, 239}}, {{{0, 39}, {100, 139}}, {{200, 239}}}},
      {"a piece after small ones", {{0, 49}, {60, 179}}, {{{0, 49}}, {{60, 159}}, {{160, 179}}}},
      {"up to the file's last offset",
       {{UINT64_MAX - 149, UINT64_MAX}},
       {{{UINT64_MAX - 149, UINT64_MAX - 50}}, {{UINT64_MAX - 49, UINT64_MAX}}}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ondravel::delta::requestsOf(row.ranges, 64, ondravel::delta::kMaxRangeText, 100), row.requests)
        << row.what;
}

// Far into a large file, 64 ranges would not fit in a request line: the text cuts first.
TEST(RangePlan, RequestsKeepTheirRangesWithinTheText) {
  std::vector<ByteRange> ranges;
  const uint64_t far = uint64_t{1} << 40;  // 13 digits a bound: 28 characters a range with its comma
  // All 64 together would need 64 * 28 - 1 = 1791 characters, although their number alone would
  // fit in one request.
  for (uint64_t i = 0; i < 64; ++i) ranges.push_back({far + i * 100, far + i * 100 + 9});
  const auto requests = ondravel::delta::requestsOf(ranges);
  ASSERT_GT(requests.size(), 1u);
  size_t count = 0;
  for (const auto& request : requests) {
    std::string text;
    // Rebuilds the "first-last,first-last" text to measure it, with a comma between ranges but
    // none before the first.
    for (const ByteRange& range : request)
      text += (text.empty() ? "" : ",") + std::to_string(range.first) + "-" + std::to_string(range.last);
    EXPECT_LE(text.size(), ondravel::delta::kMaxRangeText);
    count += request.size();
  }
  // The total and the last range together show that cutting by text dropped nothing.
  EXPECT_EQ(count, ranges.size());
  EXPECT_EQ(requests.back().back(), ranges.back());
}

}  // namespace
