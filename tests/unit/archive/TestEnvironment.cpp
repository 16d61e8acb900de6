#include <gtest/gtest.h>
#include <log4cxx/logmanager.h>

#include <clocale>

namespace {

class ArchiveTestEnvironment : public ::testing::Environment {
 public:
  // log4cxx turns the component's UTF-8 messages into its own characters through the process
  // locale: the test program runs under a UTF-8 one, so that the French texts can be compared.
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  // Stops log4cxx's configuration watchdog before the exit handlers run: a program that ends
  // while the watchdog has only just started otherwise hangs in log4cxx's own clean-up.
  void TearDown() override { log4cxx::LogManager::shutdown(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ArchiveTestEnvironment);

}  // namespace
