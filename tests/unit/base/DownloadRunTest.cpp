// One download run: what a run's start resets and keeps, and the resume flag's log line.
#include "base/DownloadRun.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

using ondravel::base::DownloadRun;

TEST(DownloadRun, ARunStartsInTransferWithoutResumeOrStopAndKeepsTheLastPositions) {
  DownloadRun run;
  EXPECT_EQ(run.inTransfer(), 0);
  EXPECT_FALSE(run.stopRequested());
  run.setResume(true);
  run.requestStop();
  run.setPredecessor("1.0");
  run.setTargetIndex(2);
  run.setCurrentIndex(1);
  run.setInTransfer(0);
  run.begin();
  EXPECT_FALSE(run.resumes());
  EXPECT_FALSE(run.stopRequested());
  EXPECT_EQ(run.inTransfer(), 1);
  // The host still reads the positions the last run left until the driver sets the new ones.
  EXPECT_EQ(run.targetIndex(), 2);
  EXPECT_EQ(run.currentIndex(), 1);
  EXPECT_EQ(run.predecessor(), "1.0");
}

// Hosts read the flag in their logs under the configuration's getter, as they always have.
TEST(DownloadRun, TheResumeFlagIsLoggedAsTheConfigurationsGetterLoggedIt) {
  DownloadRun run;
  testsupport::LogCapture capture;
  run.setResume(true);
  EXPECT_TRUE(run.resumes());
  run.setResume(false);
  EXPECT_FALSE(run.resumes());
  EXPECT_TRUE(capture.contains("[CInterConfiguration::isReprise]: CInterConfiguration::isReprise : '1'", "INFO"));
  EXPECT_TRUE(capture.contains("[CInterConfiguration::isReprise]: CInterConfiguration::isReprise : '0'", "INFO"));
}

}  // namespace
