// The target's full path is found without changing the process's current directory, which the
// host's other threads resolve their relative paths against. Every chdir of this test program goes
// through the definition below, which counts the calls, so that a single change is seen however
// short it was.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "config/CInterConfiguration.h"
#include "support/TempDir.h"

namespace {
std::atomic<int> g_chdirCalls{0};
}  // namespace

extern "C" int chdir(const char* path) {
  ++g_chdirCalls;
  using Chdir = int (*)(const char*);
  static const Chdir real = reinterpret_cast<Chdir>(dlsym(RTLD_NEXT, "chdir"));
  return real(path);
}

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

class TargetFullPath : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = fs::current_path().string();
    fs::create_directories(dir.sub("run/target"));
    fs::create_directory_symlink(dir.sub("run/target"), dir.sub("run/link"));
    testsupport::writeFile(dir.sub("run/file"), "x");
    ASSERT_EQ(::chdir(dir.sub("run").c_str()), 0);
    run = fs::canonical(dir.sub("run")).string();
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    CInterConfiguration::releaseInstance();
  }
  TempDir dir;
  std::string previous, run;
};

TEST_F(TargetFullPath, IsResolvedWithoutEnteringTheTarget) {
  const struct {
    const char* target;
    std::string expected;
  } cases[] = {
      {"target", run + "/target"},
      {"./target/", run + "/target"},
      {"link", run + "/target"},
      {"target/../target", run + "/target"},
      {"missing/../target", run},  // the system walks the missing level, as entering it would
      {"missing", run},            // a target that cannot be entered gives the current directory
      {"file", run},
      {"", run},
      {nullptr, run},
  };
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  for (const auto& c : cases) {
    const int before = g_chdirCalls;
    configuration->setCibleFullPath(c.target);
    EXPECT_EQ(g_chdirCalls, before) << (c.target ? c.target : "(null)");
    EXPECT_STREQ(configuration->getCibleFullPath(), c.expected.c_str()) << (c.target ? c.target : "(null)");
    EXPECT_EQ(fs::current_path().string(), run);
  }
}

}  // namespace
