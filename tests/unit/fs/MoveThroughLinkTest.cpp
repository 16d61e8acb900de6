// Staging merges a new version's tree into the target, where an earlier version may have left
// symbolic links (RAR packages carry them): the merge must never write through one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/DirectoryTree.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class MoveThroughLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(makeDirectory(dir.sub("outside")));
    ASSERT_TRUE(makeDirectoryPath(dir.sub("source/lib")));
    writeFile(dir.sub("source/lib/x"), "new");
  }
  TempDir dir;
};

// The link an earlier version left is replaced by the new directory: nothing goes through it.
TEST_F(MoveThroughLink, ALinkBelowTheDestinationIsReplacedNeverWrittenThrough) {
  ASSERT_TRUE(makeDirectory(dir.sub("target")));
  ASSERT_EQ(::symlink(dir.sub("outside").c_str(), dir.sub("target/lib").c_str()), 0);
  EXPECT_TRUE(moveDirectoryTree(dir.sub("source"), dir.sub("target")));
  EXPECT_FALSE(fileExists(dir.sub("outside/x")));
  EXPECT_TRUE(fileExists(dir.sub("outside")));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.sub("target/lib").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(readFile(dir.sub("target/lib/x")), "new");
}

TEST_F(MoveThroughLink, ADestinationThatIsItselfALinkToADirectoryIsMergedInto) {
  // The host may name its target through a link of its own.
  ASSERT_EQ(::symlink(dir.sub("outside").c_str(), dir.sub("target").c_str()), 0);
  EXPECT_TRUE(moveDirectoryTree(dir.sub("source"), dir.sub("target")));
  EXPECT_EQ(readFile(dir.sub("outside/lib/x")), "new");
}

}  // namespace
