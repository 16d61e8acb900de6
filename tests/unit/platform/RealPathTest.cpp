/*
 * Checks path resolution against a small tree of real directories and links, then the
 * level-by-level comparison of two paths. Resolution follows links, applies dot levels to the
 * link's target, and keeps going past levels that do not exist. Inputs are built from the
 * temporary directory as given, expectations from its canonical form.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/RealPath.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// base/real/sub, base/link -> real, base/up -> / ; base resolved, since the temporary directory may
// itself lie behind a link.
class RealPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.sub("real/sub"));
    fs::create_directory_symlink(dir.sub("real"), dir.sub("link"));
    fs::create_directory_symlink("/", dir.sub("up"));
    // Taken from canonical rather than from resolvedPath, so the expected values do not depend on
    // the function under test.
    base = fs::canonical(dir.path()).string();
  }
  TempDir dir;
  std::string base;
};

TEST_F(RealPathTest, ExistingPathsResolveAsTheSystemResolvesThem) {
  struct Case {
    std::string path, expected;
  };
  const std::vector<Case> cases = {
      {dir.sub("real/sub"), base + "/real/sub"},
      {dir.sub("link/sub"), base + "/real/sub"},
      {dir.sub("link/sub/.."), base + "/real"},
      {dir.sub("link/../real/./sub/"), base + "/real/sub"},  // ".." of a link is the parent of its target
      {dir.sub("up"), "/"},
      {dir.sub("up/.."), "/"},
      {"/", "/"},
      {"//..//.", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::resolvedPath(c.path), c.expected) << c.path;
}

// Missing levels are kept as text, and ".." removes them again. In the last case "new" is added
// and dropped, two more ".." climb from real/sub to base, "up" leads to the root, and etc/new is
// appended there, giving "/etc/new".
TEST_F(RealPathTest, AMissingPathResolvesThroughItsNearestExistingAncestor) {
  struct Case {
    std::string path, expected;
  };
  const std::vector<Case> cases = {
      {dir.sub("link/new/deeper"), base + "/real/new/deeper"},
      {dir.sub("link/new/./x/.."), base + "/real/new"},
      {dir.sub("new/../link/sub"), base + "/real/sub"},  // back into existing levels: the link is followed
      {dir.sub("new/../up"), "/"},
      {dir.sub("real/sub/new/../../../up/etc/new"), "/etc/new"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::resolvedPath(c.path), c.expected) << c.path;
}

// Were the backslash a separator, "a\\.." would cancel out and leave the current directory;
// instead it is kept as one missing name. An empty path stays empty and does not mean the current
// directory.
TEST_F(RealPathTest, ARelativePathStartsFromTheCurrentDirectoryAndABackslashIsPartOfAName) {
  const std::string previous = fs::current_path().string();
  ASSERT_EQ(::chdir(dir.sub("link/sub").c_str()), 0);
  const std::string dot = platform::resolvedPath(".");
  const std::string up = platform::resolvedPath("..");
  const std::string named = platform::resolvedPath("a\\..");
  const std::string empty = platform::resolvedPath("");
  // The current directory belongs to the whole process, so it is restored before the results are
  // checked; they are held in strings until then.
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_EQ(dot, base + "/real/sub");
  EXPECT_EQ(up, base + "/real");
  EXPECT_EQ(named, base + "/real/sub/a\\..");
  EXPECT_EQ(empty, "");
}

// A shared text prefix is not enough: "/a" is no ancestor of "/ab", because the match must end at
// a level boundary. The root already ends in a slash and still contains "/x/y". An empty directory
// contains nothing.
TEST(IsSameOrAncestor, ComparesWholeLevels) {
  struct Case {
    const char *directory, *path;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{"/a", "/a", true},
                                         {"/a", "/a/b", true},
                                         {"/a/b", "/a", false},
                                         {"/a", "/ab", false},
                                         {"/", "/x/y", true},
                                         {"/", "/", true},
                                         {"", "/a", false}})
    EXPECT_EQ(platform::isSameOrAncestor(c.directory, c.path), c.expected) << c.directory << " / " << c.path;
}

}  // namespace
