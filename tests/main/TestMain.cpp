// Test programs start here: the component's logger is configured for the tests before anything
// logs, since a logger that could not be built stays silent for the life of the process.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::configureTestLogging();
  return RUN_ALL_TESTS();
}
