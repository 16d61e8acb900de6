// Staging merges each version's tree into the target, where the earlier version left its own:
// whatever kind of entry stands at a name (file, read-only file, directory, symbolic link), the
// new version's entry takes its place, and nothing outside the target changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "fs/DirectoryTree.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// What stands at "target/x" before the merge, or comes as "source/x".
enum class Kind { File, ReadOnlyFile, Directory, DirectoryWithReadOnlyFile, LinkToDirectory, LinkToFile };

// The label becomes the test's name suffix, so it must be unique and hold only letters, digits or
// underscores. The fixture builds `earlier` at "target/x" and `incoming` at "source/x" before the
// merge.
struct KindCase {
  const char* label;
  Kind earlier;
  Kind incoming;
};

// GoogleTest finds this by argument lookup and prints the label in failure messages instead of the
// struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

// Every entry below a directory, relative path -> content ("<dir>" for a directory, "-> target"
// for a link), links not followed.
std::map<std::string, std::string> entriesOf(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    // The link test must come first: is_directory() follows links, so a link to a directory would
    // otherwise be recorded as "<dir>" and a link to a file by the content it points to.
    if (entry.is_symlink()) {
      entries[relative] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[relative] = "<dir>";
    } else {
      entries[relative] = readFile(entry.path().string());
    }
  }
  return entries;
}

class StagingReplaces : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    // "outside" is listed before "outside/dir" so that the parent exists when the child is made.
    for (const char* d : {"source", "target", "outside", "outside/dir"}) ASSERT_TRUE(makeDirectory(dir.sub(d)));
    writeFile(dir.sub("outside/file"), "outside");
    writeFile(dir.sub("outside/dir/inner"), "outside inner");
    // The source never holds "other", so this entry shows that the merge leaves alone what the new
    // version does not bring.
    writeFile(dir.sub("target/other"), "kept");
  }

  // Builds one entry of the given kind at a path whose parent exists. `version` becomes the file
  // content, which tells old from new afterwards; the link kinds ignore it, since they point at
  // the shared entries in "outside". It returns void because the ASSERT macros need that, and a
  // failed one leaves only this function.
  void make(const std::string& path, Kind kind, const std::string& version) {
    switch (kind) {
      case Kind::File:
      case Kind::ReadOnlyFile:
        writeFile(path, version);
        // The mode changes only after the content is written, because a 0444 file would normally
        // refuse to be opened for writing.
        if (kind == Kind::ReadOnlyFile) {
          ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        break;
      case Kind::Directory:
      case Kind::DirectoryWithReadOnlyFile:
        ASSERT_TRUE(makeDirectory(path));
        writeFile(path + "/inner", version);
        // Only the inner file loses its write permission; the directory keeps its own, so entries
        // in it can still be unlinked or renamed.
        if (kind == Kind::DirectoryWithReadOnlyFile) {
          ASSERT_EQ(::chmod((path + "/inner").c_str(), 0444), 0);
        }
        break;
      case Kind::LinkToDirectory: ASSERT_EQ(::symlink(dir.sub("outside/dir").c_str(), path.c_str()), 0); break;
      case Kind::LinkToFile: ASSERT_EQ(::symlink(dir.sub("outside/file").c_str(), path.c_str()), 0); break;
    }
  }

  TempDir dir;
};

TEST_P(StagingReplaces, TheNewVersionsEntryTakesThePlaceOfTheEarlierOne) {
  const KindCase& c = GetParam();
  make(dir.sub("target/x"), c.earlier, "old");
  make(dir.sub("source/x"), c.incoming, "new");
  // Computed before the merge, since the source is gone afterwards. The target must end up as the
  // source's entries plus "other". For FileOverDirectory that is x = "new" and other = "kept", so
  // a leftover "x/inner" fails the comparison.
  const auto expected = [&] {
    std::map<std::string, std::string> entries = entriesOf(dir.sub("source"));
    entries["other"] = "kept";
    return entries;
  }();
  // Taken once both entries are built and before the move, so a write or delete that goes through
  // a link shows up as a difference in the last check.
  const auto outside = entriesOf(dir.sub("outside"));

  EXPECT_TRUE(moveDirectoryTree(dir.sub("source"), dir.sub("target")));
  EXPECT_EQ(entriesOf(dir.sub("target")), expected);
  EXPECT_FALSE(fileExists(dir.sub("source")));
  EXPECT_EQ(entriesOf(dir.sub("outside")), outside);
}

// Labels read incoming over earlier, while the fields come in the opposite order:
// "DirectoryOverFile" has File as `earlier` and Directory as `incoming`.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StagingReplaces,
    ::testing::Values(KindCase{"FileOverReadOnlyFile", Kind::ReadOnlyFile, Kind::File},
                      KindCase{"ReadOnlyFileOverReadOnlyFile", Kind::ReadOnlyFile, Kind::ReadOnlyFile},
                      KindCase{"DirectoryOverFile", Kind::File, Kind::Directory},
                      KindCase{"DirectoryOverReadOnlyFile", Kind::ReadOnlyFile, Kind::Directory},
                      KindCase{"FileOverDirectory", Kind::Directory, Kind::File},
                      KindCase{"FileOverDirectoryWithAReadOnlyFile", Kind::DirectoryWithReadOnlyFile, Kind::File},
                      KindCase{"DirectoryMergesIntoAReadOnlyFilesDirectory", Kind::DirectoryWithReadOnlyFile,
                               Kind::Directory},
                      KindCase{"DirectoryOverLinkToDirectory", Kind::LinkToDirectory, Kind::Directory},
                      KindCase{"DirectoryOverLinkToFile", Kind::LinkToFile, Kind::Directory},
                      KindCase{"FileOverLinkToFile", Kind::LinkToFile, Kind::File},
                      KindCase{"FileOverLinkToDirectory", Kind::LinkToDirectory, Kind::File},
                      KindCase{"LinkOverDirectory", Kind::Directory, Kind::LinkToFile}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
