// isRootDirectory recognises the root however a path spells or reaches it, and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace {

// One spelling of a path, the current directory to read it from, and whether it names the root.
struct RootCase {
  const char* path;  // "@" stands for the test directory
  bool fromRoot;     // read with the root as current directory
  bool root;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of RootCase; failures
// then show the path instead of raw bytes.
void PrintTo(const RootCase& c, std::ostream* out) {
  *out << "'" << c.path << "'" << (c.fromRoot ? " from the root" : "");
}

// Builds a directory with links that reach the root and one that does not, anew for each case.
class RootDirectory : public ::testing::TestWithParam<RootCase> {
 protected:
  void SetUp() override {
    // Saved before any assertion can end SetUp early, since TearDown runs even then and needs it.
    previous = std::filesystem::current_path().string();
    ASSERT_EQ(::symlink("/", dir.sub("root-link").c_str()), 0);
    // Reaches the root in several steps: root-link leads to "/", then tmp goes down and ".." comes
    // back up.
    ASSERT_EQ(::symlink(dir.sub("root-link/tmp/..").c_str(), dir.sub("indirect").c_str()), 0);
    std::filesystem::create_directory(dir.sub("sub"));
    // A link to an ordinary directory, so that merely being a link is not enough to count as the
    // root.
    ASSERT_EQ(::symlink(dir.sub("sub").c_str(), dir.sub("sub-link").c_str()), 0);
  }
  // Cases share one process, so a change to the root would otherwise carry over into the next one.
  void TearDown() override { std::filesystem::current_path(previous); }

  // Replaces the first "@" only and returns a path without one unchanged. With the test directory
  // at /tmp/x, "@/sub-link" becomes "/tmp/x/sub-link".
  std::string expand(const std::string& path) const {
    const auto at = path.find('@');
    return at == std::string::npos ? path : path.substr(0, at) + dir.path() + path.substr(at + 1);
  }

  testsupport::TempDir dir;
  std::string previous;
};

TEST_P(RootDirectory, IsRecognisedByItsResolvedForm) {
  const RootCase& c = GetParam();
  // Must come before the call, because relative paths are resolved against the current directory
  // at that moment.
  if (c.fromRoot) std::filesystem::current_path("/");
  EXPECT_EQ(platform::isRootDirectory(expand(c.path)), c.root);
}

// Relative spellings appear twice: "." and "tmp/.." are the root only when read from it. An empty
// path is never the root, even from there, and a backslash is an ordinary name.
// "/ondravel-absent/.." counts although its first level does not exist, because ".." cancels the
// missing name.
INSTANTIATE_TEST_SUITE_P(
    Spellings, RootDirectory,
    ::testing::Values(RootCase{"/", false, true}, RootCase{"//", false, true}, RootCase{"///", false, true},
                      RootCase{"/.", false, true}, RootCase{"/..", false, true}, RootCase{"/./", false, true},
                      RootCase{"/../..", false, true}, RootCase{"//.//./", false, true},
                      RootCase{"/tmp/..", false, true}, RootCase{"/tmp/../tmp/../", false, true},
                      RootCase{"/ondravel-absent/..", false, true},
                      RootCase{"/ondravel-absent/deeper/../..", false, true}, RootCase{"@/root-link", false, true},
                      RootCase{"@/root-link/", false, true}, RootCase{"@/root-link/.", false, true},
                      RootCase{"@/indirect", false, true}, RootCase{"@/sub/../root-link", false, true},
                      RootCase{"", false, false}, RootCase{"/tmp", false, false}, RootCase{"/tmp/", false, false},
                      RootCase{"/tmp/.", false, false}, RootCase{"/ondravel-absent", false, false},
                      RootCase{"@", false, false}, RootCase{"@/sub-link", false, false},
                      RootCase{"@/root-link/tmp", false, false}, RootCase{"\\", false, false},
                      RootCase{"/\\", false, false}, RootCase{".", false, false}, RootCase{"./", false, false},
                      RootCase{"tmp/..", false, false}, RootCase{".", true, true}, RootCase{"./", true, true},
                      RootCase{"tmp/..", true, true}, RootCase{"..", true, true}, RootCase{"tmp", true, false},
                      RootCase{"", true, false}, RootCase{"\\", true, false}));

}  // namespace
