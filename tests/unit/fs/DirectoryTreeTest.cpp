/*
 * Exercises the file and directory helpers on real files below a temporary directory: creating
 * paths, testing, purging, moving and listing. Each test builds its tree with the fixture's two
 * helpers, calls one operation, then looks at the disk with independent means such as stat and
 * directory_iterator. Several results are not plain success flags, so the tests check the returned
 * value and the state of the disk separately. Where a failure has a precise cause,
 * platform::getLastError is read right after the call, before another operation can replace it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fs/DirectoryTree.h"
#include "platform/DirectorySearch.h"
#include "platform/LastError.h"
#include "support/OtherFileSystemDir.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be read
// counts as no directory.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Hidden files are included, while "." and ".." are left out by the iterator. The set makes
// comparisons independent of the order on disk.
std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

// Names of a directory in the order a search returns them, "." and ".." left out.
std::vector<std::string> searchOrder(const std::string& directory) {
  std::vector<std::string> names;
  platform::DirectorySearch search;
  platform::FindData entry;
  // A search that finds nothing to start with gives an empty list, not an error.
  if (!search.first(directory + "/*", entry)) return names;
  // first() already fills in an entry, so the body has to run once before next() is asked for
  // another.
  do {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  } while (search.next(entry));
  return names;
}

// Below top, directories nested until their full path exceeds what the system accepts (PATH_MAX).
bool makeTooDeepChain(const std::string& top) {
  // 250 characters stay below the usual limit of 255 for one name: each level is valid by itself,
  // and only the full path becomes too long.
  const std::string level(250, 'd');
  // Each level is made and opened relative to its parent's descriptor, so no call is ever given
  // the long path that the system would refuse.
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each level adds 251 characters, its name and a separator. With a top of 50 characters and a
  // PATH_MAX of 4096, 16 levels reach 4066, which still fits, and the 17th reaches 4317 and ends
  // the loop.
  for (size_t length = top.size(); fd >= 0 && length <= PATH_MAX; length += level.size() + 1) {
    const int next =
        ::mkdirat(fd, level.c_str(), 0755) == 0 ? ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(fd);
    // The parent is closed by now, so one descriptor at most stays open between rounds. A level
    // that could not be made or opened leaves -1 here, which ends the loop and gives false.
    fd = next;
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Gives each test its own temporary directory, with helpers that take paths relative to it and
// return the full path, so a call can be passed straight to the function under test.
class DirectoryTreeTest : public ::testing::Test {
 protected:
  // The mode is set by chmod after the content is written: a read-only file could not be filled
  // otherwise, and the umask does not alter the bits.
  std::string file(const std::string& relative, const std::string& content = "x", mode_t mode = 0644) {
    const std::string path = dir.sub(relative);
    writeFile(path, content);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Makes one level only, so a test must create parents before children.
  std::string directory(const std::string& relative) {
    const std::string path = dir.sub(relative);
    ::mkdir(path.c_str(), 0755);
    return path;
  }
  TempDir dir;
};

TEST_F(DirectoryTreeTest, EmptyPathsGiveZero) {
  EXPECT_FALSE(removeFile(""));
  EXPECT_FALSE(makeDirectory(""));
  EXPECT_FALSE(makeDirectoryPath(""));
  EXPECT_FALSE(removeEmptyDirectory(""));
  EXPECT_FALSE(pathExists(""));
}

TEST_F(DirectoryTreeTest, RemoveFileLeavesAReadOnlyFile) {
  // POSIX lets a file be unlinked when its directory is writable, whatever the file's own mode.
  // The refusal is therefore a rule of removeFile itself, and replacing it with a bare unlink
  // would break it.
  const std::string readOnly = file("ro", "kept", 0444);
  EXPECT_FALSE(removeFile(readOnly));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_TRUE(fileExists(readOnly));
  EXPECT_TRUE(removeFile(file("w")));
  EXPECT_FALSE(fileExists(dir.sub("w")));
}

TEST_F(DirectoryTreeTest, MakeDirectoryFailsOnAnExistingDirectory) {
  EXPECT_TRUE(makeDirectory(dir.sub("one")));
  EXPECT_FALSE(makeDirectory(dir.sub("one")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
}

TEST_F(DirectoryTreeTest, MakeDirectoryPathCreatesEveryLevelThenGivesZeroTheSecondTime) {
  const std::string path = dir.sub("a/b/c");
  EXPECT_TRUE(makeDirectoryPath(path));
  EXPECT_TRUE(isDirectory(dir.sub("a")));
  EXPECT_TRUE(isDirectory(dir.sub("a/b")));
  EXPECT_TRUE(isDirectory(path));
  // False means here that the last level was already there, so a caller cannot take it as proof
  // that the directory is missing.
  EXPECT_FALSE(makeDirectoryPath(path));
  EXPECT_TRUE(isDirectory(path));
}

TEST_F(DirectoryTreeTest, MakeDirectoryPathTakesBackslashesAsSeparators) {
  EXPECT_TRUE(makeDirectoryPath(dir.path() + "\\x\\y/z"));
  EXPECT_TRUE(isDirectory(dir.sub("x/y/z")));
  // A backslash is an ordinary character in a POSIX file name. Had it not been converted, an entry
  // with a backslash in its name would exist beside the temporary directory.
  EXPECT_FALSE(fileExists(dir.path() + "\\x"));
}

TEST_F(DirectoryTreeTest, MakeDirectoryPathWithATrailingSeparatorCreatesButGivesZero) {
  // The result is false even though both levels are created, so a caller that needs the directory
  // has to check for it separately.
  EXPECT_FALSE(makeDirectoryPath(dir.sub("t/u/")));
  EXPECT_TRUE(isDirectory(dir.sub("t/u")));
}

TEST_F(DirectoryTreeTest, MakeDirectoryPathSkipsDotPrefixes) {
  // The path under test is relative, so the current directory has to be the temporary one. It
  // belongs to the whole process and is put back right after the call, before any check.
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool result = makeDirectoryPath("./rel/../rel2/leaf");
  std::filesystem::current_path(previous);
  // "./rel" and "./rel/.." are created or skipped; the last level is new.
  EXPECT_TRUE(result);
  EXPECT_TRUE(isDirectory(dir.sub("rel2/leaf")));
}

TEST_F(DirectoryTreeTest, PathExistsForFilesAndDirectories) {
  EXPECT_TRUE(pathExists(file("f")));
  EXPECT_TRUE(pathExists(directory("d")));
  EXPECT_FALSE(pathExists(dir.sub("absent")));
  // A missing parent gives the same answer as a missing last level.
  EXPECT_FALSE(pathExists(dir.sub("absent/deeper")));
}

TEST_F(DirectoryTreeTest, PurgeFilesKeepsTheStateFileDirectoriesAndFilesWithFurtherAttributes) {
  // Sets one entry for each rule of the purge: the name to keep, the same name in another case,
  // plain files, a read-only file, a hidden file and a directory with content.
  file("Kestrand.dat", "state");
  file("kestrand.DAT");  // differs by case only: deleted
  file("inter0.tmp");
  file("inter1.tmp");
  file("readonly.txt", "ro", 0444);
  file(".hidden");
  directory("MajListe");
  file("MajListe/inner.zip");
  EXPECT_TRUE(purgeFiles(dir.path(), "Kestrand.dat"));
  // Only the plain files went: inter0.tmp, inter1.tmp and kestrand.DAT. The purge does not go down
  // into MajListe either, as the next check shows.
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"Kestrand.dat", "readonly.txt", ".hidden", "MajListe"}));
  EXPECT_TRUE(fileExists(dir.sub("MajListe/inner.zip")));
  EXPECT_EQ(readFile(dir.sub("Kestrand.dat")), "state");
}

TEST_F(DirectoryTreeTest, PurgeFilesOnAMissingDirectoryIsSuccess) {
  EXPECT_TRUE(purgeFiles(dir.sub("absent"), "Kestrand.dat"));
}

TEST_F(DirectoryTreeTest, PurgeDirectoryEmptiesEveryDepthAndKeepsTheDirectory) {
  directory("zone");
  file("zone/a");
  directory("zone/sub");
  file("zone/sub/b");
  directory("zone/sub/deeper");
  // A hidden file at the deepest level: purgeDirectory removes it, whereas purgeFiles leaves
  // hidden files in place.
  file("zone/sub/deeper/.c");
  directory("zone/empty");
  EXPECT_TRUE(purgeDirectory(dir.sub("zone")));
  EXPECT_TRUE(isDirectory(dir.sub("zone")));
  EXPECT_TRUE(namesIn(dir.sub("zone")).empty());
}

// The target's mark stays at the first level only; an entry of that name deeper is emptied too.
TEST_F(DirectoryTreeTest, PurgeDirectoryKeepsTheNamedEntryOfItsFirstLevel) {
  directory("zone");
  file("zone/.mark", "mine");
  file("zone/a");
  directory("zone/sub");
  file("zone/sub/.mark");
  EXPECT_TRUE(purgeDirectory(dir.sub("zone"), ".mark"));
  // The directory sub is gone altogether, which it could not be if its own .mark had been kept.
  EXPECT_EQ(namesIn(dir.sub("zone")), std::set<std::string>{".mark"});
  EXPECT_EQ(readFile(dir.sub("zone/.mark")), "mine");
}

TEST_F(DirectoryTreeTest, AnEmptyDirectoryListsNothingButItsDots) {
  directory("empty");
  directory("full");
  file("full/.hidden");
  file("file");
  ASSERT_EQ(::symlink(dir.sub("empty").c_str(), dir.sub("link").c_str()), 0);
  // A link to an empty directory is followed and counts as empty, and a hidden file is enough to
  // make a directory full. A plain file and a missing path give 0 as well, so 0 does not mean that
  // a directory with content exists.
  const struct {
    const char* path;
    int32_t empty;
  } cases[] = {{"empty", 1}, {"link", 1}, {"full", 0}, {"file", 0}, {"absent", 0}};
  for (const auto& c : cases) EXPECT_EQ(isEmptyDirectory(dir.sub(c.path)), c.empty) << c.path;
  EXPECT_FALSE(isEmptyDirectory(""));
}

TEST_F(DirectoryTreeTest, PurgeDirectoryOnAMissingDirectoryIsSuccess) {
  EXPECT_TRUE(purgeDirectory(dir.sub("absent")));
}

// A package may stage read-only files: emptying the zone deletes them as well.
TEST_F(DirectoryTreeTest, PurgeDirectoryDeletesReadOnlyFilesAtEveryDepth) {
  directory("zone");
  // purgeFiles spares read-only files, but purgeDirectory must not: one file left behind would
  // keep its parent directory from being removed.
  file("zone/locked", "ro", 0444);
  directory("zone/sub");
  file("zone/sub/locked", "ro", 0400);
  file("zone/sub/plain");
  EXPECT_TRUE(purgeDirectory(dir.sub("zone")));
  EXPECT_TRUE(isDirectory(dir.sub("zone")));
  EXPECT_TRUE(namesIn(dir.sub("zone")).empty());
}

// The first entry that cannot be removed (here a directory whose path exceeds what the system
// accepts, which no privilege overcomes) stops the purge; what came before it is gone.
TEST_F(DirectoryTreeTest, PurgeDirectoryStopsAtTheFirstEntryItCannotRemove) {
  directory("zone");
  // Several files give the purge something to delete before or after the deep directory; where
  // that directory falls among them is up to the file system.
  for (int i = 0; i < 12; ++i) file("zone/f" + std::to_string(i));
  directory("zone/deep");
  ASSERT_TRUE(makeTooDeepChain(dir.sub("zone/deep")));
  // The order has to be read before the purge, and by the same kind of search, since the check
  // below takes it as the order in which entries are removed.
  const std::vector<std::string> order = searchOrder(dir.sub("zone"));
  const auto deep = std::find(order.begin(), order.end(), "deep");
  ASSERT_NE(deep, order.end());

  EXPECT_FALSE(purgeDirectory(dir.sub("zone")));
  for (auto it = order.begin(); it != order.end(); ++it) {
    // Entries listed before "deep" must be gone; "deep" itself and all that follow it must still
    // be there.
    EXPECT_EQ(fileExists(dir.sub("zone/" + *it)), it >= deep) << *it;
  }
  // The chain is removed with rm, since the purge has just shown that it cannot do so.
  testsupport::run("rm -rf '" + dir.sub("zone/deep") + "'");
}

TEST_F(DirectoryTreeTest, RemoveEmptyDirectoryOnlyWhenEmpty) {
  directory("full");
  file("full/f");
  EXPECT_FALSE(removeEmptyDirectory(dir.sub("full")));
  // The error tells a directory that still has content from one that is missing or protected.
  EXPECT_EQ(platform::getLastError(), platform::kErrorDirNotEmpty);
  EXPECT_TRUE(removeEmptyDirectory(directory("empty")));
  EXPECT_FALSE(fileExists(dir.sub("empty")));
}

TEST_F(DirectoryTreeTest, MoveFileReplacingReplacesAWritableDestination) {
  const std::string source = file("package", "new");
  const std::string destination = file("stored", "old");
  EXPECT_TRUE(moveFileReplacing(source, destination));
  EXPECT_EQ(readFile(destination), "new");
  EXPECT_FALSE(fileExists(source));
}

TEST_F(DirectoryTreeTest, MoveFileReplacingReplacesAReadOnlyDestination) {
  const std::string source = file("package", "new");
  // The read-only mode that stops removeFile does not stop a replacement: the move must put the
  // new content in place all the same.
  const std::string destination = file("stored", "old", 0444);
  EXPECT_TRUE(moveFileReplacing(source, destination));
  EXPECT_EQ(readFile(destination), "new");
  EXPECT_FALSE(fileExists(source));
}

TEST_F(DirectoryTreeTest, AFailedMoveLeavesAReadOnlyDestinationReadOnly) {
  const std::string destination = file("stored", "old", 0444);
  // The source is missing, so the move fails whatever the destination is. The old file must come
  // out untouched, in content and in mode.
  EXPECT_FALSE(moveFileReplacing(dir.sub("absent"), destination));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_EQ(readFile(destination), "old");
  struct stat st {};
  ASSERT_EQ(::stat(destination.c_str(), &st), 0);
  // The mask leaves out the file type and keeps the permission bits. If a move lifts the read-only
  // mode to replace a file, a failure must not leave it lifted.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(moveFileReplacing(dir.sub("absent"), dir.sub("other")));
}

TEST_F(DirectoryTreeTest, MoveDirectoryTreeRenamesWhenTheDestinationIsMissing) {
  directory("a");
  directory("a/sub");
  file("a/sub/f", "content");
  // The inode number is taken before the move, because the old path no longer exists afterwards.
  struct stat before {};
  ::stat(dir.sub("a").c_str(), &before);
  EXPECT_TRUE(moveDirectoryTree(dir.sub("a"), dir.sub("b")));
  EXPECT_FALSE(fileExists(dir.sub("a")));
  EXPECT_EQ(readFile(dir.sub("b/sub/f")), "content");
  struct stat after {};
  ::stat(dir.sub("b").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // one rename, not a copy
}

TEST_F(DirectoryTreeTest, MoveDirectoryTreeMergesIntoAnExistingDestination) {
  // The two trees cover each case of a merge: a file in both, a file on one side only, a directory
  // new to the destination and a directory in both with different content.
  directory("a");
  file("a/same", "from a");
  file("a/onlyA", "a");
  directory("a/newdir");
  file("a/newdir/n", "n");
  directory("a/common");
  file("a/common/c", "from a");
  directory("b");
  file("b/same", "from b");
  file("b/onlyB", "b");
  directory("b/common");
  file("b/common/c", "from b");
  file("b/common/keep", "keep");

  EXPECT_TRUE(moveDirectoryTree(dir.sub("a"), dir.sub("b")));
  // A merge is still a move: the source must be gone, including the directories whose content was
  // merged.
  EXPECT_FALSE(fileExists(dir.sub("a")));
  EXPECT_EQ(readFile(dir.sub("b/same")), "from a");
  EXPECT_EQ(readFile(dir.sub("b/onlyA")), "a");
  EXPECT_EQ(readFile(dir.sub("b/onlyB")), "b");
  EXPECT_EQ(readFile(dir.sub("b/newdir/n")), "n");
  // In a shared directory the source's file wins, and files that only the destination has are
  // kept. Replacing the directory as a whole would lose "keep".
  EXPECT_EQ(readFile(dir.sub("b/common/c")), "from a");
  EXPECT_EQ(readFile(dir.sub("b/common/keep")), "keep");
}

TEST_F(DirectoryTreeTest, MoveDirectoryTreeMergeReplacesAReadOnlyFileOfAnEarlierVersion) {
  directory("a");
  file("a/locked", "new");
  directory("b");
  // The file already in place is read-only, and the merge must replace it as moveFileReplacing
  // does.
  file("b/locked", "old", 0444);
  EXPECT_TRUE(moveDirectoryTree(dir.sub("a"), dir.sub("b")));
  EXPECT_EQ(readFile(dir.sub("b/locked")), "new");
  EXPECT_FALSE(fileExists(dir.sub("a")));
}

TEST_F(DirectoryTreeTest, MoveDirectoryTreeMergeOfAMissingSourceFails) {
  // An existing destination calls for a merge, the other case for a plain move; a source that is
  // missing or empty must fail in both.
  directory("b");
  EXPECT_FALSE(moveDirectoryTree(dir.sub("absent"), dir.sub("b")));
  EXPECT_FALSE(moveDirectoryTree("", dir.sub("missing")));
}

// The working zones may lie on different file systems: the plain move then copies.
TEST_F(DirectoryTreeTest, MoveDirectoryTreeAcrossFileSystems) {
  testsupport::OtherFileSystemDir other;
  // A rename cannot cross file systems, so the case needs a second one; without it the test is
  // skipped instead of passing without having copied anything.
  if (!other.available()) GTEST_SKIP() << "no second file system at /dev/shm";
  directory("MajDecomp");
  directory("MajDecomp/bin");
  file("MajDecomp/bin/run", "#!/bin/sh\n", 0755);
  file("MajDecomp/same", "new");
  EXPECT_TRUE(moveDirectoryTree(dir.sub("MajDecomp"), other.sub("MajDist")));
  EXPECT_FALSE(fileExists(dir.sub("MajDecomp")));
  EXPECT_EQ(readFile(other.sub("MajDist/bin/run")), "#!/bin/sh\n");

  // The second round finds MajDist already there, so it merges across file systems: "same" is
  // replaced, "added" arrives, and bin/run from the first round stays.
  directory("MajDecomp");
  file("MajDecomp/same", "newer");
  file("MajDecomp/added", "added");
  EXPECT_TRUE(moveDirectoryTree(dir.sub("MajDecomp"), other.sub("MajDist")));
  EXPECT_FALSE(fileExists(dir.sub("MajDecomp")));
  EXPECT_EQ(readFile(other.sub("MajDist/added")), "added");
  EXPECT_EQ(readFile(other.sub("MajDist/same")), "newer");
  EXPECT_EQ(readFile(other.sub("MajDist/bin/run")), "#!/bin/sh\n");
}

TEST_F(DirectoryTreeTest, ListFilesByExtensionFindsTheNeedleAnywhereInTheLowerCasedName) {
  // The dot counts: "nodotzip" contains the letters but is not listed. The match may lie in the
  // middle, as in split.zip.001, ignores case, and takes in directories such as folder.zip.
  file("UPPER.ZIP");
  file("split.zip.001");
  file("nodotzip");
  file("other.txt");
  directory("folder.zip");
  // The entry already present shows that results are appended and the list is not cleared.
  std::vector<std::string> names = {"already there"};
  listFilesByExtension(dir.path(), "zip", names);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "already there");
  // Compared as a set because the search order is not fixed.
  EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.end()),
            (std::set<std::string>{"UPPER.ZIP", "split.zip.001", "folder.zip"}));
  // One earlier name plus three found. The set would hide a name listed twice; the count does not.
  EXPECT_EQ(names.size(), 4u);
}

TEST_F(DirectoryTreeTest, ListFilesByExtensionLeavesTheListOnAMissingDirectory) {
  // A missing directory is not reported to the caller: the list simply stays as it was.
  std::vector<std::string> names = {"kept"};
  listFilesByExtension(dir.sub("absent"), "zip", names);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
