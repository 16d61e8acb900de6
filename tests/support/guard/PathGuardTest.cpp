// The confinement that the dangerous tests rely on: it must refuse what lies outside its tree, in
// every form a path can take, and let everything inside through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "guard/PathGuard.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::TempDir;
using testsupport::writeFile;

// Gives each test two temporary directories: one to confine the process to, and one holding a file
// and an empty directory that destructive calls aim at.
class PathGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(outside.sub("victim"), "keep me");
    std::filesystem::create_directory(outside.sub("dir"));
  }
  // TearDown runs before the TempDir members are destroyed, so the guard is off by then even when
  // a test left it armed.
  void TearDown() override { pathguard::release(); }

  TempDir inside;
  TempDir outside;  // stands for the rest of the machine
};

TEST_F(PathGuardTest, RefusesEveryDestructiveCallOutsideAndRecordsThePath) {
  const std::string victim = outside.sub("victim");
  const std::string dir = outside.sub("dir");
  // Arming also empties the list of earlier refusals, so the paths read below come from this test
  // alone.
  pathguard::Confinement confinement(inside.path());
  errno = 0;
  EXPECT_EQ(::unlink(victim.c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(::unlinkat(AT_FDCWD, victim.c_str(), 0), -1);
  EXPECT_EQ(std::remove(victim.c_str()), -1);
  EXPECT_EQ(::rmdir(dir.c_str()), -1);
  EXPECT_EQ(::chmod(victim.c_str(), 0400), -1);
  // A rename is checked at both ends: here the source lies outside, in the next call the
  // destination. The missing source there passes the check, since only its parent has to resolve.
  EXPECT_EQ(::rename(victim.c_str(), inside.sub("stolen").c_str()), -1);
  EXPECT_EQ(::rename(inside.sub("missing").c_str(), victim.c_str()), -1);
  std::error_code error;
  EXPECT_FALSE(std::filesystem::remove(victim, error));
  EXPECT_EQ(testsupport::readFile(victim), "keep me");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  const std::vector<std::string> refused = pathguard::refused();
  // Seven direct calls and std::filesystem::remove make eight refusals. The assertion also keeps
  // front() from being called on an empty vector.
  ASSERT_GE(refused.size(), 8u);
  // The guard records the path with its parent resolved, so the expected value is made canonical
  // too, in case the temporary directory lies behind a link.
  const std::string resolvedVictim = std::filesystem::canonical(victim).string();
  EXPECT_EQ(refused.front(), resolvedVictim);
}

TEST_F(PathGuardTest, ResolvesRelativePathsLinksAndDotDot) {
  std::filesystem::create_directory_symlink(outside.path(), inside.sub("escape"));
  const std::string cwd = std::filesystem::current_path().string();
  pathguard::Confinement confinement(inside.path());
  // As text this path starts with the confined root; only resolving its parent, the link, shows
  // that it leads outside.
  const std::string throughLink = inside.sub("escape/victim");
  const std::string throughDots =
      inside.path() + "/../" + std::filesystem::path(outside.path()).filename().string() + "/victim";
  EXPECT_EQ(::unlink(throughLink.c_str()), -1);
  EXPECT_EQ(::unlink(throughDots.c_str()), -1);
  // A bare name is resolved against the working directory, which belongs to the whole process and
  // is therefore put back at the end of the test.
  ASSERT_EQ(::chdir(outside.path().c_str()), 0);
  EXPECT_EQ(::unlink("victim"), -1);
  const int dirfd = ::open(outside.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  // With a descriptor the guard finds the starting directory through /proc/self/fd, not the
  // working directory.
  EXPECT_EQ(::unlinkat(dirfd, "victim", 0), -1);
  ::close(dirfd);
  // The root has no parent to split off, so the guard resolves it whole.
  EXPECT_EQ(::rmdir("/"), -1);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_TRUE(fileExists(outside.sub("victim")));
}

TEST_F(PathGuardTest, LetsCallsInsideThroughAndEverythingOnceReleased) {
  writeFile(inside.sub("mine"), "x");
  std::filesystem::create_directory(inside.sub("sub"));
  {
    pathguard::Confinement confinement(inside.path());
    EXPECT_EQ(::rename(inside.sub("mine").c_str(), inside.sub("sub/mine").c_str()), 0);
    EXPECT_EQ(::chmod(inside.sub("sub/mine").c_str(), 0600), 0);
    EXPECT_EQ(::unlink(inside.sub("sub/mine").c_str()), 0);
    EXPECT_EQ(::rmdir(inside.sub("sub").c_str()), 0);
    EXPECT_TRUE(pathguard::refused().empty());
  }
  // The block's end has destroyed the Confinement, so the same kind of call outside now succeeds.
  EXPECT_EQ(::unlink(outside.sub("victim").c_str()), 0);
}

}  // namespace
