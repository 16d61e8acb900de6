// '*' and '?' are legal in names on this system: wherever the tree operations test whether
// something exists, a name holding them names that entry only, never a pattern.
#include <gtest/gtest.h>

#include <string>

#include "fs/DirectoryTree.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

struct ExistsCase {
  const char* asked;
  int32_t exists;
};

void PrintTo(const ExistsCase& c, std::ostream* out) { *out << c.asked; }

class LiteralExistence : public ::testing::TestWithParam<ExistsCase> {
 protected:
  void SetUp() override {
    writeFile(dir.sub("ab"), "ab");
    writeFile(dir.sub("w*"), "star");
    ASSERT_TRUE(makeDirectory(dir.sub("sub")));
    writeFile(dir.sub("sub/f"), "f");
  }
  TempDir dir;
};

TEST_P(LiteralExistence, PathExistsNamesOneEntry) {
  EXPECT_EQ(pathExists(dir.sub(GetParam().asked)), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(Names, LiteralExistence,
                         ::testing::Values(ExistsCase{"ab", 1}, ExistsCase{"a*", 0}, ExistsCase{"a?", 0},
                                           ExistsCase{"*", 0}, ExistsCase{"*.*", 0}, ExistsCase{"?b", 0},
                                           ExistsCase{"w*", 1}, ExistsCase{"w?", 0}, ExistsCase{"sub/*", 0},
                                           ExistsCase{"sub/?", 0}, ExistsCase{"s*/f", 0}, ExistsCase{"sub/f", 1}));

class LiteralMerge : public ::testing::Test {
 protected:
  TempDir dir;
};

// The merge stages "a*" and "sub?" as themselves beside the entries their patterns would match.
TEST_F(LiteralMerge, NamesWithWildcardsAreStagedAsThemselves) {
  ASSERT_TRUE(makeDirectoryPath(dir.sub("source/sub?")));
  writeFile(dir.sub("source/a*"), "star");
  writeFile(dir.sub("source/sub?/f"), "new f");
  ASSERT_TRUE(makeDirectoryPath(dir.sub("target/subA")));
  writeFile(dir.sub("target/ab"), "ab");
  writeFile(dir.sub("target/subA/g"), "g");

  EXPECT_TRUE(moveDirectoryTree(dir.sub("source"), dir.sub("target")));
  EXPECT_EQ(readFile(dir.sub("target/a*")), "star");
  EXPECT_EQ(readFile(dir.sub("target/ab")), "ab");
  EXPECT_EQ(readFile(dir.sub("target/sub?/f")), "new f");
  EXPECT_EQ(readFile(dir.sub("target/subA/g")), "g");
  EXPECT_FALSE(fileExists(dir.sub("target/subA/f")));
  EXPECT_FALSE(fileExists(dir.sub("source")));
}

// A destination whose name holds a wildcard is missing even when its pattern matches a sibling:
// the tree is moved there whole.
TEST_F(LiteralMerge, AMissingDestinationWithAWildcardIsMovedToWhole) {
  ASSERT_TRUE(makeDirectoryPath(dir.sub("source")));
  writeFile(dir.sub("source/f"), "f");
  ASSERT_TRUE(makeDirectoryPath(dir.sub("tX")));
  EXPECT_TRUE(moveDirectoryTree(dir.sub("source"), dir.sub("t*")));
  EXPECT_EQ(readFile(dir.sub("t*/f")), "f");
  EXPECT_FALSE(fileExists(dir.sub("tX/f")));
}

}  // namespace
