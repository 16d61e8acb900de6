// makeDirectoryPath creates every level of a path; only "." and ".." (and a leading drive prefix)
// are not levels of their own: a name that merely ends in a dot is one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/DirectoryTree.h"
#include "support/TempDir.h"

namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct LevelsCase {
  const char* path;                  // below the test directory (the current directory for "./")
  std::vector<const char*> created;  // directories that exist afterwards
};

void PrintTo(const LevelsCase& c, std::ostream* out) { *out << c.path; }

class DirectoryLevels : public ::testing::TestWithParam<LevelsCase> {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  testsupport::TempDir dir;
  std::string previous;
};

TEST_P(DirectoryLevels, EveryNamedLevelIsCreated) {
  const LevelsCase& c = GetParam();
  EXPECT_TRUE(makeDirectoryPath(dir.sub(c.path)));
  for (const char* level : c.created) EXPECT_TRUE(isDirectory(dir.sub(level))) << level;
  EXPECT_FALSE(makeDirectoryPath(std::string("./") + c.path)) << "the last level exists now";
}

INSTANTIATE_TEST_SUITE_P(Paths, DirectoryLevels,
                         ::testing::Values(LevelsCase{"v1./sub/f.txt", {"v1.", "v1./sub", "v1./sub/f.txt"}},
                                           LevelsCase{"a../b", {"a..", "a../b"}}, LevelsCase{".../x", {"...", ".../x"}},
                                           LevelsCase{"x./y./z.", {"x.", "x./y.", "x./y./z."}},
                                           LevelsCase{"v1.\\sub\\leaf", {"v1.", "v1./sub", "v1./sub/leaf"}},
                                           LevelsCase{"a/./b/../c", {"a", "a/b", "a/c"}},
                                           LevelsCase{"data:/x", {"data:", "data:/x"}},
                                           LevelsCase{".hidden./in", {".hidden.", ".hidden./in"}}));

}  // namespace
