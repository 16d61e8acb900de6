// The tree operations never work on the root directory nor on an empty path (which a search reads
// as the root), however the path is spelt. Should that guard regress, these cases would delete or
// move the machine's files: they run confined, so that every destructive call outside the test's
// directory is refused and recorded instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fs/DirectoryTree.h"
#include "guard/PathGuard.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::TempDir;
using testsupport::writeFile;

using PathOf = std::function<std::string(const TempDir&)>;

struct Spelling {
  const char* label;
  PathOf path;
};

struct Operation {
  const char* label;
  // Gives true when the operation reported failure on the path; its other path lies in the test's
  // directory.
  std::function<bool(const std::string& path, const TempDir& dir)> failed;
};

PathOf literal(const char* path) {
  return [path](const TempDir&) { return std::string(path); };
}

// A relative spelling, read with the root as current directory.
PathOf fromRoot(const char* path) {
  return [path](const TempDir&) {
    std::filesystem::current_path("/");
    return std::string(path);
  };
}

PathOf inTestDirectory(const char* relative) {
  return [relative](const TempDir& dir) { return dir.sub(relative); };
}

// The test directory followed by as many ".." as it has levels.
std::string upToTheRoot(const TempDir& dir) {
  std::string path = dir.path();
  for (char c : dir.path()) {
    if (c == '/') path += "/..";
  }
  return path;
}

const Spelling kSpellings[] = {
    {"Empty", literal("")},
    {"Slash", literal("/")},
    {"DoubleSlash", literal("//")},
    {"TripleSlash", literal("///")},
    {"SlashDot", literal("/.")},
    {"SlashDotDot", literal("/..")},
    {"SlashDotSlash", literal("/./")},
    {"UpTwice", literal("/../..")},
    {"DotsAndSlashes", literal("//.//./")},
    {"DownAndUp", literal("/tmp/..")},
    {"DownAndUpTwice", literal("/tmp/../tmp/../")},
    {"MissingLevelAndUp", literal("/ondravel-absent-level/..")},
    {"DotFromRoot", fromRoot(".")},
    {"DotSlashFromRoot", fromRoot("./")},
    {"RelativeUpFromRoot", fromRoot("tmp/..")},
    {"LinkToRoot", inTestDirectory("root-link")},
    {"LinkToRootSlash", inTestDirectory("root-link/")},
    {"LinkToRootDot", inTestDirectory("root-link/.")},
    {"LinkToLinkToRoot", inTestDirectory("link-to-link")},
    {"UpFromTheTestDirectory", upToTheRoot},
};

const Operation kOperations[] = {
    {"purgeDirectory", [](const std::string& p, const TempDir&) { return purgeDirectory(p) == 0; }},
    {"purgeFiles", [](const std::string& p, const TempDir&) { return purgeFiles(p, "Kestrand.dat") == 0; }},
    {"removeEmptyDirectory", [](const std::string& p, const TempDir&) { return removeEmptyDirectory(p) == 0; }},
    {"moveDirectoryTreeFrom",
     [](const std::string& p, const TempDir& d) { return moveDirectoryTree(p, d.sub("moved")) == 0; }},
    {"moveDirectoryTreeInto",
     [](const std::string& p, const TempDir& d) { return moveDirectoryTree(d.sub("source"), p) == 0; }},
    {"moveFileReplacingFrom",
     [](const std::string& p, const TempDir& d) { return moveFileReplacing(p, d.sub("moved")) == 0; }},
    {"moveFileReplacingOnto",
     [](const std::string& p, const TempDir& d) { return moveFileReplacing(d.sub("source"), p) == 0; }},
    {"listFilesByExtension",
     [](const std::string& p, const TempDir&) {
       std::vector<std::string> names;
       listFilesByExtension(p, "", names);  // the empty extension lists every name holding a dot
       return names.empty();
     }},
};

class RootGuard : public ::testing::TestWithParam<std::tuple<Spelling, Operation>> {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path().string();
    ASSERT_TRUE(makeDirectory(dir.sub("source")));
    writeFile(dir.sub("source/ondravel-guard-probe"), "probe");
    ASSERT_EQ(::symlink("/", dir.sub("root-link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.sub("root-link").c_str(), dir.sub("link-to-link").c_str()), 0);
  }
  void TearDown() override { std::filesystem::current_path(previous); }

  TempDir dir;
  std::string previous;
};

TEST_P(RootGuard, TheOperationRefusesIt) {
  const auto& [spelling, operation] = GetParam();
  const std::string path = spelling.path(dir);
  {
    pathguard::Confinement confinement(dir.path());
    EXPECT_TRUE(operation.failed(path, dir)) << "'" << path << "'";
    EXPECT_EQ(pathguard::refused(), std::vector<std::string>{}) << "'" << path << "'";
  }
  EXPECT_TRUE(fileExists(dir.sub("source/ondravel-guard-probe")));
  EXPECT_FALSE(fileExists(dir.sub("moved")));
}

INSTANTIATE_TEST_SUITE_P(Spellings, RootGuard,
                         ::testing::Combine(::testing::ValuesIn(kSpellings), ::testing::ValuesIn(kOperations)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

// Deleting one file never takes the root with it; a link to the root is an entry of its own, which
// it removes like any other.
TEST(RootGuardOfRemoveFile, TheRootIsNeverDeletedAsAFile) {
  TempDir dir;
  pathguard::Confinement confinement(dir.path());
  for (const char* path : {"", "/", "//", "/.", "/..", "/./"}) EXPECT_FALSE(removeFile(path)) << path;
  EXPECT_EQ(pathguard::refused(), std::vector<std::string>{});
}

// Only the root is refused: the same spellings of an ordinary directory still work.
TEST(RootGuardOfOtherDirectories, DotsInsideATestDirectoryAreNotTheRoot) {
  TempDir dir;
  ASSERT_TRUE(makeDirectoryPath(dir.sub("zone/sub")));
  writeFile(dir.sub("zone/f"), "f");
  writeFile(dir.sub("zone/sub/g"), "g");
  pathguard::Confinement confinement(dir.path());
  std::vector<std::string> names;
  listFilesByExtension(dir.sub("zone/sub/.."), "", names);
  EXPECT_FALSE(names.empty());
  EXPECT_TRUE(purgeDirectory(dir.sub("zone/sub/../")));
  EXPECT_FALSE(fileExists(dir.sub("zone/f")));
  EXPECT_FALSE(fileExists(dir.sub("zone/sub")));
  EXPECT_FALSE(removeEmptyDirectory(dir.sub("zone/.")));  // the system refuses "." itself
  EXPECT_TRUE(removeEmptyDirectory(dir.sub("zone")));
  EXPECT_EQ(pathguard::refused(), std::vector<std::string>{});
}

}  // namespace
