// The staged tree of a run: a whole tree empties the target but for its mark, changes remove what
// they remove and nothing outside the target whatever the index names, and the record says what
// the host's directory must become.
#include "procedures/StagedTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/WorkingZones.h"
#include "support/TempDir.h"

namespace {

using ondravel::procedures::isSafeRemoval;
using ondravel::procedures::StagedTree;
using releaseindex::IndexedVersion;
using releaseindex::PackageForm;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Builds only what the staging needs from an indexed version: name, form and removals. The other
// fields keep their defaults.
IndexedVersion version(const std::string& name, PackageForm form, std::vector<std::string> removals = {}) {
  IndexedVersion indexed;
  indexed.name = name;
  indexed.form = form;
  indexed.removals = std::move(removals);
  return indexed;
}

// Gives each test a fresh target with its mark, two files and a nested directory, and beside it an
// outside/victim file that must survive whatever the removals name.
class StagedTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(target + "/sub/deeper");
    std::filesystem::create_directories(dir.sub("outside"));
    writeFile(target + "/" + kTargetMark, "");
    writeFile(target + "/keep.txt", "keep");
    writeFile(target + "/gone.txt", "gone");
    writeFile(target + "/sub/deeper/x", "x");
    writeFile(dir.sub("outside/victim"), "victim");
  }

  std::string record() const { return readFile(target + "/" + kStagedRecord); }

  TempDir dir;
  // Declared after dir because its initialiser calls it; members are initialised in the order of
  // their declaration.
  const std::string target = dir.sub("target");
  StagedTree staged;
};

TEST(StagedTreeRemoval, TellsAPathThatStaysInsideTheTarget) {
  struct Case {
    const char* path;
    bool safe;
  };
  // The path is judged by its components, not by its characters: "..a" is an ordinary name, while
  // "a/../../x" goes down one level and up two. Backslashes count as separators too, so
  // "a\..\..\x" is refused like its slash form, and so are absolute and empty paths.
  const Case cases[] = {
      {"a", true},   {"a/b c", true},        {"..a", true},    {"../x", false},         {"a/../../x", false},
      {"..", false}, {"/etc/passwd", false}, {"\\etc", false}, {"a\\..\\..\\x", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeRemoval(c.path), c.safe) << c.path;
}

TEST_F(StagedTreeTest, AWholeTreeEmptiesTheTargetButForItsMark) {
  // Preparing comes before the new files are laid down: for a whole tree, what an earlier version
  // left must not mix with them. Only the mark stays.
  ASSERT_TRUE(staged.prepare(target, version("2.0", PackageForm::kWhole, {"gone.txt"})));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(target)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{kTargetMark});
  writeFile(target + "/new.txt", "new");
  // Settling after the new file is written must leave that file alone. The removal given with a
  // whole tree does not appear in the record, as the form alone says the tree replaces everything.
  ASSERT_TRUE(staged.settle(target, version("2.0", PackageForm::kWhole, {"gone.txt"})));
  EXPECT_EQ(record(), "ondravel-staged 1\nversion 2.0\nform whole\n");
  EXPECT_EQ(readFile(target + "/new.txt"), "new");
}

TEST_F(StagedTreeTest, ChangesAreNotPreparedAndRemoveWhatTheyRemove) {
  // Changes are laid over what the target holds, so preparing them must leave even gone.txt in
  // place; its removal waits for settle.
  ASSERT_TRUE(staged.prepare(target, version("1.1", PackageForm::kChanges, {"gone.txt"})));
  EXPECT_TRUE(fileExists(target + "/gone.txt"));
  // A read-only file must still go.
  chmod((target + "/gone.txt").c_str(), 0444);
  // One call covers a file, a directory removed with its contents, and a path that does not exist.
  // The last is no failure and is still recorded, since the host's directory may hold it.
  ASSERT_TRUE(staged.settle(target, version("1.1", PackageForm::kChanges, {"gone.txt", "sub", "never/there"})));
  EXPECT_FALSE(fileExists(target + "/gone.txt"));
  EXPECT_FALSE(fileExists(target + "/sub"));
  EXPECT_EQ(readFile(target + "/keep.txt"), "keep");
  EXPECT_EQ(record(),
            "ondravel-staged 1\nversion 1.1\nform changes\nremove gone.txt\nremove sub\nremove never/there\n");
  // The removals add up until a whole tree comes, which the later changes then leave whole.
  ASSERT_TRUE(staged.settle(target, version("1.2", PackageForm::kChanges, {"old name%"})));
  EXPECT_EQ(record(),
            "ondravel-staged 1\nversion 1.2\nform changes\nremove gone.txt\nremove sub\nremove never/there\n"
            "remove old%20name%25\n");
  // This settle comes without a prepare, so keep.txt is still there for 2.1 to remove. The whole
  // form replaces the collected removals, and 2.1 keeps that form without adding a remove line.
  ASSERT_TRUE(staged.settle(target, version("2.0", PackageForm::kWhole)));
  ASSERT_TRUE(staged.settle(target, version("2.1", PackageForm::kChanges, {"keep.txt"})));
  EXPECT_FALSE(fileExists(target + "/keep.txt"));
  EXPECT_EQ(record(), "ondravel-staged 1\nversion 2.1\nform whole\n");
}

TEST_F(StagedTreeTest, AnIndexOfAnEarlierPublisherLeavesNoRecord) {
  // Settling succeeds for the laid-over form, but no record is written for it.
  ASSERT_TRUE(staged.settle(target, version("1.1", PackageForm::kLaidOver)));
  EXPECT_FALSE(fileExists(target + "/" + kStagedRecord));
}

// A link removed is the link itself; a link on the way is never followed, whatever lies behind it.
TEST_F(StagedTreeTest, NoLinkIsFollowed) {
  ASSERT_EQ(symlink(dir.sub("outside").c_str(), (target + "/link").c_str()), 0);
  ASSERT_EQ(symlink(dir.sub("outside/victim").c_str(), (target + "/file-link").c_str()), 0);
  // The first path passes through a link to a directory and is left undone without failing the
  // call; the second names a link itself, which is deleted while its target stays.
  ASSERT_TRUE(staged.settle(target, version("1.1", PackageForm::kChanges, {"link/victim", "file-link"})));
  EXPECT_EQ(readFile(dir.sub("outside/victim")), "victim");
  EXPECT_TRUE(std::filesystem::is_symlink(target + "/link"));
  EXPECT_FALSE(std::filesystem::is_symlink(target + "/file-link"));
  // Named as the last component, the link to the directory goes, and the directory's contents
  // remain.
  ASSERT_TRUE(staged.settle(target, version("1.2", PackageForm::kChanges, {"link"})));
  EXPECT_FALSE(std::filesystem::is_symlink(target + "/link"));
  EXPECT_EQ(readFile(dir.sub("outside/victim")), "victim");
}

// The reader refuses such an index; the staging refuses it again, whatever gave it the version.
TEST_F(StagedTreeTest, ARemovalThatLeavesTheTargetIsRefused) {
  writeFile(target + "/later.txt", "later");
  // Covers climbing out at once, an absolute path, climbing out after going down, and backslashes
  // as separators.
  for (const std::string& hostile : {std::string("../outside/victim"), dir.sub("outside/victim"),
                                     std::string("sub/../../outside/victim"), std::string("..\\outside\\victim")}) {
    // The harmless later.txt stands after the hostile path, so its survival shows that the refusal
    // stops the removals that follow it.
    EXPECT_FALSE(staged.settle(target, version("1.1", PackageForm::kChanges, {hostile, "later.txt"}))) << hostile;
    EXPECT_EQ(readFile(dir.sub("outside/victim")), "victim") << hostile;
    EXPECT_TRUE(fileExists(target + "/later.txt")) << hostile;
  }
}

}  // namespace
