/*
 * Checks the path helpers as plain text functions: literal paths go in, the returned text or index
 * is compared, and the file system is not touched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Paths.h"

namespace {

TEST(PathsTest, ChildPathJoinsWithOneSlashAndChangesNothingElse) {
  EXPECT_EQ(platform::childPath("/a/b", "c.txt"), "/a/b/c.txt");
  // A parent given with a trailing separator keeps it: the separator doubles.
  EXPECT_EQ(platform::childPath("/a/b/", "c"), "/a/b//c");
  EXPECT_EQ(platform::childPath("dir", "*"), "dir/*");
}

TEST(PathsTest, BothSeparatorsAreRecognised) {
  EXPECT_TRUE(platform::isPathSeparator('/'));
  EXPECT_TRUE(platform::isPathSeparator('\\'));
  EXPECT_FALSE(platform::isPathSeparator(':'));
  // Both mixed texts have their last separator at index 3, so neither kind takes precedence over
  // the other.
  EXPECT_EQ(platform::lastSeparator("a/b\\c"), 3u);
  EXPECT_EQ(platform::lastSeparator("a\\b/c"), 3u);
  EXPECT_EQ(platform::lastSeparator("name"), std::string::npos);
}

TEST(PathsTest, BackslashesBecomeSlashes) {
  EXPECT_EQ(platform::toNativeSeparators("dir\\sub\\file.txt"), "dir/sub/file.txt");
  EXPECT_EQ(platform::toNativeSeparators("mixed/dir\\f"), "mixed/dir/f");
}

TEST(PathsTest, PathElementsKeepTheEmptyOnesAndSplitAtSlashesOnly) {
  // A leading, doubled or trailing slash each gives an empty element, and the empty path gives one
  // empty element, not none.
  struct Case {
    const char* path;
    std::vector<std::string> expected;
  } cases[] = {
      {"a/b", {"a", "b"}}, {"/a//b/", {"", "a", "", "b", ""}}, {"../x/./y", {"..", "x", ".", "y"}}, {"a\\b", {"a\\b"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::pathElements(c.path), c.expected) << c.path;
}

TEST(PathsTest, OnlyALeadingDrivePrefixIsDropped) {
  // The prefix is one letter and a colon at the very start: "dir:x" has three letters and "1:x" a
  // digit, so both come back unchanged.
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\Program Files\\App", "\\Program Files\\App"},
      {"d:/data", "/data"},
      {"/home/user/a:b", "/home/user/a:b"},
      {"dir:x", "dir:x"},
      {"1:x", "1:x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::dropDrivePrefix(c.path), c.expected) << c.path;
}

}  // namespace
