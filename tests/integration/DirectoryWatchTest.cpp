// The host program's watch on the working directory: a save there (a file written, or renamed
// into place as the state file is) wakes its wait, and the events of a burst are taken by one wake.
#include "DirectoryWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

TEST(DirectoryWatch, ASaveWakesTheWaitAndABurstIsOneWake) {
  testsupport::TempDir dir;
  DirectoryWatch watch(dir.path());
  EXPECT_FALSE(watch.wait(0ms)) << "nothing saved yet";
  testsupport::writeFile(dir.sub("Kestrand.dat.tmp"), "[TELECHARGEMENT]\n");
  ASSERT_EQ(std::rename(dir.sub("Kestrand.dat.tmp").c_str(), dir.sub("Kestrand.dat").c_str()), 0);
  EXPECT_TRUE(watch.wait(10s));
  EXPECT_FALSE(watch.wait(0ms)) << "the burst's events were taken by the first wake";
  testsupport::writeFile(dir.sub("MajDist.tmp"), "2.0|target\n");
  EXPECT_TRUE(watch.wait(10s));
}

TEST(DirectoryWatch, ADirectoryThatCannotBeWatchedOnlyWaits) {
  testsupport::TempDir dir;
  DirectoryWatch watch(dir.sub("absent"));
  EXPECT_FALSE(watch.wait(1ms));
}

}  // namespace
