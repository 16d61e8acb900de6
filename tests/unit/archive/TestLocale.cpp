#include <gtest/gtest.h>

#include <clocale>

namespace {

// log4cxx turns the component's UTF-8 messages into its own characters through the process
// locale: the test program runs under a UTF-8 one, so that the French texts can be compared.
class Utf8Process : public ::testing::Environment {
 public:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

const auto* const kUtf8Process = ::testing::AddGlobalTestEnvironment(new Utf8Process);

}  // namespace
