#include <gtest/gtest.h>
#include <log4cxx/logmanager.h>

namespace {

// Stops log4cxx's configuration watchdog before the exit handlers run: a program that ends while
// the watchdog has only just started otherwise hangs in log4cxx's own clean-up.
class SevenZipTestEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { log4cxx::LogManager::shutdown(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SevenZipTestEnvironment);

}  // namespace
