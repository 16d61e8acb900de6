/*
 * Checks how UnpackProgress moves the progress of a CMajElement from its start towards its maximum
 * as entries finish. Start and maximum are set on the element before the UnpackProgress is built
 * on it. The parameterised test records the element's value after each entryDone call and compares
 * the whole sequence with the table, so a wrong step in the middle shows even when the end is
 * right.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "archive/UnpackProgress.h"
#include "base/CMajElement.h"

namespace {

struct ProgressCase {
  int32_t start;
  int32_t ceiling;
  int64_t entries;
  std::vector<int32_t> afterEachEntry;
};
std::ostream& operator<<(std::ostream& out, const ProgressCase& c) {
  return out << c.start << " to " << c.ceiling << " over " << c.entries;
}

class UnpackProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(UnpackProgressTest, StepsFromStartToCeiling) {
  const ProgressCase& c = GetParam();
  CMajElement element;
  element.setProgress(c.start);
  element.setProgressMax(c.ceiling);
  UnpackProgress progress(&element, c.entries);
  std::vector<int32_t> seen;
  for (int64_t i = 0; i < c.entries; ++i) {
    progress.entryDone();
    seen.push_back(element.getProgress());
  }
  EXPECT_EQ(seen, c.afterEachEntry);
  // No entry, no step: the progress stays where it was.
  EXPECT_EQ(element.getProgress(), c.entries ? c.ceiling : c.start);
}

// Expected values are the exact share rounded down: 40 + 50 * 1 / 4 = 52.5 gives 52. From 3 to 4
// over 3 entries the value stays at 3 twice and reaches 4 with the last one.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackProgressTest,
    ::testing::Values(ProgressCase{.start = 40, .ceiling = 90, .entries = 4, .afterEachEntry = {52, 65, 77, 90}},
                      ProgressCase{.start = 10, .ceiling = 40, .entries = 3, .afterEachEntry = {20, 30, 40}},
                      ProgressCase{.start = 3, .ceiling = 4, .entries = 3, .afterEachEntry = {3, 3, 4}},
                      ProgressCase{
                          .start = 0, .ceiling = 100, .entries = 7, .afterEachEntry = {14, 28, 42, 57, 71, 85, 100}},
                      ProgressCase{.start = 0, .ceiling = 100, .entries = 0, .afterEachEntry = {}},
                      ProgressCase{.start = 30, .ceiling = 100, .entries = 0, .afterEachEntry = {}}));

// Two entries are announced but four finish: the third and fourth calls must not push the value
// past 50.
TEST(UnpackProgress, MoreEntriesThanCountedStayAtTheCeiling) {
  CMajElement element;
  element.setProgress(0);
  element.setProgressMax(50);
  UnpackProgress progress(&element, 2);
  for (int i = 0; i < 4; ++i) progress.entryDone();
  EXPECT_EQ(element.getProgress(), 50);
}

}  // namespace
