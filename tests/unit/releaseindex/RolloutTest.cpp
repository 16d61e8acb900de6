// Staged rollout: the steps a `rollout` line gives, the buckets they cover as time passes, the
// share of installations a percentage reaches, and the bucket a working directory keeps.
#include "releaseindex/Rollout.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fs/DirectoryTree.h"
#include "releaseindex/BucketStore.h"
#include "signature/Sodium.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

namespace {

using releaseindex::coveredBuckets;
using releaseindex::InstallationBucket;
using releaseindex::Rollout;
using releaseindex::RolloutStep;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1798761600;  // 2027-01-01T00:00:00Z

// Pass at least one field, since the failure message reads fields.front(). A refused field is
// recorded as a failure and the test goes on with an empty list of steps, which coveredBuckets
// treats as reaching every bucket, so further mismatches after such a failure come from the same
// cause.
Rollout rolloutOf(const std::vector<std::string>& fields) {
  const auto steps = releaseindex::readRolloutSteps(fields);
  EXPECT_TRUE(steps) << fields.front();
  return Rollout{steps.value_or(std::vector<RolloutStep>{}), false};
}

TEST(RolloutTest, APercentageCoversItsShareOfTheBucketsFromTheStart) {
  struct Case {
    const char* field;
    uint32_t covered;
  };
  // One percent is worth 100 buckets, so 99 gives 9900 and only 100 reaches the last hundred.
  const Case cases[] = {{"0", 0}, {"1", 100}, {"10", 1000}, {"50", 5000}, {"99", 9900}, {"100", 10000}};
  for (const Case& c : cases) {
    const Rollout rollout = rolloutOf({c.field});
    // A step without a time holds at any moment, so the epoch and 2027 must give the same count.
    EXPECT_EQ(coveredBuckets(rollout, 0), c.covered) << c.field;
    EXPECT_EQ(coveredBuckets(rollout, kStart), c.covered) << c.field;
  }
}

TEST(RolloutTest, AScheduleCoversTheStepWhoseTimeHasComeAndNobodyBeforeTheFirst) {
  const Rollout rollout = rolloutOf({"10@2027-01-01T00:00:00Z", "50@2027-01-03T00:00:00Z", "100@2027-01-08T00:00:00Z"});
  struct Case {
    int64_t now;
    uint32_t covered;
  };
  // The pairs sit one second either side of each change, because a step counts from its very
  // second: at kStart + 172799 the first step still gives 1000, and at kStart + 172800 the second
  // gives 5000. Steps replace one another rather than add up, and the last one holds for good.
  const Case cases[] = {{kStart - 1, 0},
                        {kStart, 1000},
                        {kStart + 2 * kDay - 1, 1000},
                        {kStart + 2 * kDay, 5000},
                        {kStart + 7 * kDay - 1, 5000},
                        {kStart + 7 * kDay, 10000},
                        {kStart + 365 * kDay, 10000}};
  for (const Case& c : cases) EXPECT_EQ(coveredBuckets(rollout, c.now), c.covered) << c.now - kStart;
  // A first step without a time leaves no stretch in which nobody is covered: 5 percent applies
  // even at time 0, until the dated step takes over.
  const Rollout startingNow = rolloutOf({"5", "20@2027-01-03T00:00:00Z"});
  EXPECT_EQ(coveredBuckets(startingNow, 0), 500u);
  EXPECT_EQ(coveredBuckets(startingNow, kStart + 2 * kDay), 2000u);
}

TEST(RolloutTest, ACriticalVersionOrOneWithoutStepsReachesEveryBucket) {
  EXPECT_EQ(coveredBuckets(Rollout{}, 0), releaseindex::kBuckets);
  Rollout halted = rolloutOf({"0"});
  EXPECT_EQ(coveredBuckets(halted, kStart), 0u);
  // Only the flag changes on the same object, so the jump from no bucket to all of them is due to
  // it alone and shows that it outranks a step of 0 percent.
  halted.critical = true;
  EXPECT_EQ(coveredBuckets(halted, kStart), releaseindex::kBuckets);
  // Buckets count from 0, which makes kBuckets - 1 the highest and the last that any percentage
  // would reach.
  EXPECT_TRUE(releaseindex::isOffered(halted, releaseindex::kBuckets - 1, kStart));
}

TEST(RolloutTest, RefusesFieldsThatAreNoSteps) {
  // Besides malformed numbers and times, the last four lists are refused for their order: times
  // must strictly rise, so an equal time fails too, and a step without a time may only stand
  // first.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"101"},
      {"-1"},
      {"050"},
      {"10%"},
      {"1.5"},
      {"10@"},
      {"10@2027-01-01"},
      {"10@2027-01-01T00:00:00Z@2027-01-02T00:00:00Z"},
      {"10@2027-01-02T00:00:00Z", "50@2027-01-01T00:00:00Z"},
      {"10@2027-01-02T00:00:00Z", "50@2027-01-02T00:00:00Z"},
      {"10@2027-01-02T00:00:00Z", "50"},
      {"10", "50"},
  };
  // An empty list has no back() to print, hence the separate text for it.
  for (const std::vector<std::string>& fields : cases)
    EXPECT_FALSE(releaseindex::readRolloutSteps(fields)) << (fields.empty() ? "no field" : fields.back());
}

// Each bucket is one installation's: 10 % reaches exactly a tenth of them, and a tenth of as many
// drawn installations within three standard deviations and then some (sd 30 for 10,000 draws).
TEST(RolloutTest, TenPercentReachesATenthOfTheBuckets) {
  const Rollout tenth = rolloutOf({"10"});
  uint32_t offered = 0, drawnOffered = 0;
  // The sweep asks about each bucket once, so its count is exact. The draws can repeat some
  // buckets and miss others, so theirs is only held to a range.
  for (uint32_t bucket = 0; bucket < releaseindex::kBuckets; ++bucket) {
    offered += releaseindex::isOffered(tenth, bucket, kStart) ? 1 : 0;
    drawnOffered += releaseindex::isOffered(tenth, signature::randomBelow(releaseindex::kBuckets), kStart) ? 1 : 0;
  }
  EXPECT_EQ(offered, 1000u);
  EXPECT_GE(drawnOffered, 900u);
  EXPECT_LE(drawnOffered, 1100u);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// no record left by another.
class BucketStoreTest : public ::testing::Test {
 protected:
  std::string recordPath() const { return dir.sub(".ondravel-rollout"); }
  TempDir dir;
};

TEST_F(BucketStoreTest, DrawsOnceAndKeepsItThroughTheCleanUp) {
  const InstallationBucket first = releaseindex::installationBucket(dir.path());
  EXPECT_EQ(first.origin, InstallationBucket::Origin::Drawn);
  EXPECT_LT(first.bucket, releaseindex::kBuckets);
  EXPECT_EQ(first.path, recordPath());
  EXPECT_EQ(readFile(recordPath()), "ondravel-rollout 1\nbucket " + std::to_string(first.bucket) + "\n");
  // The temporary file gives the clean-up something to remove. Its absence afterwards shows that
  // the purge did its work, so finding the bucket again below means that the record outlived it.
  writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\n");
  writeFile(dir.sub("inter1.tmp"), "part");
  ASSERT_EQ(purgeFiles(dir.path(), "Kestrand.dat"), 1);
  EXPECT_FALSE(testsupport::fileExists(dir.sub("inter1.tmp"))) << "the clean-up ran";
  for (int again = 0; again < 3; ++again) {
    const InstallationBucket kept = releaseindex::installationBucket(dir.path());
    EXPECT_EQ(kept.origin, InstallationBucket::Origin::Kept);
    EXPECT_EQ(kept.bucket, first.bucket);
  }
}

TEST_F(BucketStoreTest, ARecordOfAnotherFormIsReplacedByADrawnBucket) {
  // Each text breaks the form in one place: nothing at all, a bucket one past the highest, a
  // leading zero, another number in the first line, no final newline, and no structure.
  const char* const damaged[] = {"",
                                 "ondravel-rollout 1\nbucket 10000\n",
                                 "ondravel-rollout 1\nbucket 07\n",
                                 "ondravel-rollout 2\nbucket 7\n",
                                 "ondravel-rollout 1\nbucket 7",
                                 "garbage"};
  for (const char* text : damaged) {
    // Overwriting comes first in each round because the previous round left a well-formed record,
    // which would be kept instead of replaced.
    writeFile(recordPath(), text);
    const InstallationBucket drawn = releaseindex::installationBucket(dir.path());
    EXPECT_EQ(drawn.origin, InstallationBucket::Origin::Drawn) << text;
    EXPECT_EQ(readFile(recordPath()), "ondravel-rollout 1\nbucket " + std::to_string(drawn.bucket) + "\n") << text;
  }
  // The highest bucket is still a good record, the counterpart of the refused 10000 above.
  writeFile(recordPath(), "ondravel-rollout 1\nbucket 9999\n");
  EXPECT_EQ(releaseindex::installationBucket(dir.path()).bucket, 9999u);
}

TEST_F(BucketStoreTest, ALinkOrAFifoUnderTheNameIsALeftoverReplaced) {
  for (const testsupport::NonRegularFile kind :
       {testsupport::NonRegularFile::Fifo, testsupport::NonRegularFile::LinkToDevice}) {
    testsupport::makeNonRegularFile(kind, recordPath());
    // Opening a FIFO to read can block until a writer appears, so the watchdog is set before the
    // store touches the path. It is declared outside the condition so that it lasts to the end of
    // the round, past the read below.
    std::optional<testsupport::FifoWatchdog> watchdog;
    if (kind == testsupport::NonRegularFile::Fifo) watchdog.emplace(recordPath());
    const InstallationBucket drawn = releaseindex::installationBucket(dir.path());
    EXPECT_EQ(drawn.origin, InstallationBucket::Origin::Drawn) << testsupport::nameOf(kind);
    EXPECT_EQ(readFile(recordPath()), "ondravel-rollout 1\nbucket " + std::to_string(drawn.bucket) + "\n");
    // The name has to be free again before the next kind is created under it.
    ASSERT_EQ(::unlink(recordPath().c_str()), 0);
  }
}

TEST_F(BucketStoreTest, WithoutAWorkingDirectoryNothingIsWritten) {
  // An empty path still yields a usable bucket in range, and the origin tells it apart from a
  // drawn one that has a record on disk.
  const InstallationBucket drawn = releaseindex::installationBucket("");
  EXPECT_EQ(drawn.origin, InstallationBucket::Origin::Unsaved);
  EXPECT_LT(drawn.bucket, releaseindex::kBuckets);
}

}  // namespace
