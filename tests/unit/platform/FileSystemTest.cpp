/*
 * Checks the platform file calls on real files: their result, the Windows-style error code left
 * behind, and what is on disk afterwards, above all after a refusal. The fixture gives each of its
 * tests a fresh temporary directory, which the test fills through a helper or plain POSIX calls
 * before it makes the platform call and reads the state back. The error code is read straight
 * after the failing call. Moves between file systems need a second one and are skipped without it.
 * The umask and the current directory belong to the whole process, so tests that change them put
 * them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "guard/PathGuard.h"
#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "support/NonRegularFiles.h"
#include "support/OtherFileSystemDir.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Uses lstat, so a link is judged itself and not its target. The mask 07777 keeps the set-id and
// sticky bits, so one left on by mistake makes a comparison fail. If lstat fails, the zeroed
// struct gives mode 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

uint32_t attributesOf(const std::string& path) {
  uint32_t attributes = 0;
  platform::getFileAttributes(path, attributes);
  return attributes;
}

class FileSystemTest : public ::testing::Test {
 protected:
  // The mode is set after the content because an ordinary user could not open a 0444 file for
  // writing. chmod also ignores the umask, so the file gets exactly the mode asked for.
  std::string file(const std::string& name, const std::string& content, mode_t mode = 0644) {
    const std::string path = dir.sub(name);
    writeFile(path, content);
    ::chmod(path.c_str(), mode);
    return path;
  }
  TempDir dir;
};

// unlink(2) asks only for write permission on the directory, and root passes permission checks
// anyway. The refusal therefore has to come from looking at the file's own mode bits.
TEST_F(FileSystemTest, DeleteRefusesReadOnlyFilesEvenForRoot) {
  const std::string path = file("ro.txt", "keep", 0444);
  EXPECT_FALSE(platform::deleteFile(path));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(readFile(path), "keep");
}

TEST_F(FileSystemTest, DeleteRefusesDirectoriesAndReportsMissingPaths) {
  ::mkdir(dir.sub("d").c_str(), 0755);
  EXPECT_FALSE(platform::deleteFile(dir.sub("d")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_TRUE(fileExists(dir.sub("d")));
  // POSIX reports ENOENT both for a missing last name and for a missing parent. The platform layer
  // must tell them apart: "absent" is file not found, "absent/f" is path not found.
  EXPECT_FALSE(platform::deleteFile(dir.sub("absent")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::deleteFile(dir.sub("absent/f")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

TEST_F(FileSystemTest, DeleteRemovesAWritableFile) {
  const std::string path = file("w.txt", "x");
  EXPECT_TRUE(platform::deleteFile(path));
  EXPECT_FALSE(fileExists(path));
}

TEST_F(FileSystemTest, CreateDirectoryFailsOnExistingPathOrMissingParent) {
  EXPECT_TRUE(platform::createDirectory(dir.sub("new")));
  EXPECT_FALSE(platform::createDirectory(dir.sub("new")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
  // A regular file under the name counts as existing just as a directory does.
  EXPECT_FALSE(platform::createDirectory(file("f", "")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
  EXPECT_FALSE(platform::createDirectory(dir.sub("missing/new")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

TEST_F(FileSystemTest, RemoveDirectoryOnlyWhenEmpty) {
  ::mkdir(dir.sub("full").c_str(), 0755);
  writeFile(dir.sub("full/f"), "");
  EXPECT_FALSE(platform::removeDirectory(dir.sub("full")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorDirNotEmpty);
  EXPECT_TRUE(fileExists(dir.sub("full/f")));
  // A plain file is turned down for its type, with another code than a directory that still has
  // entries.
  EXPECT_FALSE(platform::removeDirectory(file("plain", "")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorDirectory);
  ::mkdir(dir.sub("empty").c_str(), 0755);
  EXPECT_TRUE(platform::removeDirectory(dir.sub("empty")));
  EXPECT_FALSE(fileExists(dir.sub("empty")));
}

TEST_F(FileSystemTest, MoveWithoutReplaceFailsOnExistingDestination) {
  const std::string source = file("a", "source");
  const std::string destination = file("b", "destination");
  // Flags of 0 and the plain moveFile below must refuse alike. rename(2) on its own would silently
  // replace the destination, so both contents are read back.
  EXPECT_FALSE(platform::moveFileEx(source, destination, 0));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
  EXPECT_FALSE(platform::moveFile(source, destination));
  EXPECT_EQ(readFile(source), "source");
  EXPECT_EQ(readFile(destination), "destination");
}

TEST_F(FileSystemTest, ARenameIntoAFreePlaceMovesTheFileAndNeverReplacesOne) {
  const std::string source = file("a", "source");
  EXPECT_TRUE(platform::renameIntoFreePlace(source, dir.sub("free")));
  EXPECT_FALSE(fileExists(source));
  EXPECT_EQ(readFile(dir.sub("free")), "source");
  const std::string taken = file("taken", "taken");
  // The file moved a moment ago is now the source, so a refused rename must leave it at its new
  // place, with the other file's content untouched.
  EXPECT_FALSE(platform::renameIntoFreePlace(dir.sub("free"), taken));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
  EXPECT_EQ(readFile(dir.sub("free")), "source");
  EXPECT_EQ(readFile(taken), "taken");
}

TEST_F(FileSystemTest, MoveWithReplaceReplacesAWritableFile) {
  const std::string source = file("a", "source");
  const std::string destination = file("b", "destination");
  EXPECT_TRUE(platform::moveFileEx(source, destination, platform::kMoveReplaceExisting | platform::kMoveWriteThrough));
  EXPECT_FALSE(fileExists(source));
  EXPECT_EQ(readFile(destination), "source");
}

TEST_F(FileSystemTest, MoveWithReplaceRefusesReadOnlyDestinationAndDirectories) {
  const std::string source = file("a", "source");
  const std::string readOnly = file("ro", "kept", 0444);
  // rename(2) does not look at the mode of the file it replaces, so a read-only destination is
  // protected only by a check of its own, even when replacing is allowed.
  EXPECT_FALSE(platform::moveFileEx(source, readOnly, platform::kMoveReplaceExisting));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(readFile(readOnly), "kept");

  // An empty directory would be replaced by rename(2); Windows never replaces a directory.
  ::mkdir(dir.sub("emptydir").c_str(), 0755);
  EXPECT_FALSE(platform::moveFileEx(source, dir.sub("emptydir"), platform::kMoveReplaceExisting));
  ::mkdir(dir.sub("srcdir").c_str(), 0755);
  // rename(2) accepts a directory over an empty directory, so this pair would succeed without a
  // separate refusal.
  EXPECT_FALSE(platform::moveFileEx(dir.sub("srcdir"), dir.sub("emptydir"), platform::kMoveReplaceExisting));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_TRUE(fileExists(dir.sub("srcdir")));
  EXPECT_EQ(readFile(source), "source");
}

TEST_F(FileSystemTest, MoveCarriesAWholeDirectory) {
  ::mkdir(dir.sub("tree").c_str(), 0755);
  writeFile(dir.sub("tree/f"), "content");
  EXPECT_TRUE(platform::moveFile(dir.sub("tree"), dir.sub("moved")));
  EXPECT_FALSE(fileExists(dir.sub("tree")));
  EXPECT_EQ(readFile(dir.sub("moved/f")), "content");
}

TEST_F(FileSystemTest, MissingSourceOrDestinationDirectory) {
  // A missing source is file not found, while a missing parent of the destination is path not
  // found. rename(2) gives ENOENT for both.
  EXPECT_FALSE(platform::moveFile(dir.sub("absent"), dir.sub("b")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::moveFile(file("a", ""), dir.sub("nodir/b")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

TEST_F(FileSystemTest, AcrossFileSystemsAFileIsCopiedThenDeleted) {
  // rename(2) cannot cross file systems and fails with EXDEV, so the move has to copy and then
  // delete. The rules of a plain move must hold on this path too.
  testsupport::OtherFileSystemDir foreign;
  if (!foreign.available()) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string source = file("a", "across", 0755);
  EXPECT_TRUE(platform::moveFile(source, foreign.sub("a")));
  EXPECT_FALSE(fileExists(source));
  EXPECT_EQ(readFile(foreign.sub("a")), "across");
  // The copy is a new file, so the execute bits arrive only if the mode is carried over
  // explicitly.
  EXPECT_EQ(modeOf(foreign.sub("a")), 0755u);

  writeFile(foreign.sub("existing"), "old");
  const std::string second = file("b", "new");
  // The source must outlive this refusal: the next move uses the same file with replacing allowed.
  EXPECT_FALSE(platform::moveFile(second, foreign.sub("existing")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists);
  EXPECT_EQ(readFile(foreign.sub("existing")), "old");
  EXPECT_TRUE(platform::moveFileEx(second, foreign.sub("existing"), platform::kMoveReplaceExisting));
  EXPECT_EQ(readFile(foreign.sub("existing")), "new");
  EXPECT_FALSE(fileExists(second));

  const std::string third = file("c", "refused");
  writeFile(foreign.sub("readonly"), "kept");
  ::chmod(foreign.sub("readonly").c_str(), 0444);
  EXPECT_FALSE(platform::moveFileEx(third, foreign.sub("readonly"), platform::kMoveReplaceExisting));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(readFile(foreign.sub("readonly")), "kept");
  // The source may be deleted only after a copy that succeeded. Removing it after this refusal
  // would lose its content.
  EXPECT_TRUE(fileExists(third));
}

TEST_F(FileSystemTest, AcrossFileSystemsADirectoryTreeIsCopiedThenDeleted) {
  testsupport::OtherFileSystemDir foreign;
  if (!foreign.available()) GTEST_SKIP() << "no second file system at /dev/shm";
  ::mkdir(dir.sub("tree").c_str(), 0755);
  ::mkdir(dir.sub("tree/inner").c_str(), 0750);
  writeFile(dir.sub("tree/inner/deep.txt"), "deep");
  writeFile(dir.sub("tree/ro.txt"), "ro");
  ::chmod(dir.sub("tree/ro.txt").c_str(), 0444);
  // The link's text is relative to its own directory, so it still resolves once the whole tree has
  // moved, provided the text is copied unchanged.
  ASSERT_EQ(::symlink("inner/deep.txt", dir.sub("tree/link").c_str()), 0);

  EXPECT_TRUE(platform::moveFile(dir.sub("tree"), foreign.sub("tree")));
  EXPECT_FALSE(fileExists(dir.sub("tree")));
  EXPECT_EQ(readFile(foreign.sub("tree/inner/deep.txt")), "deep");
  EXPECT_EQ(readFile(foreign.sub("tree/link")), "deep");
  struct stat link {};
  // Reading through the link above would also succeed on a plain copy of the file. Only lstat
  // shows that a link was made again as a link.
  ASSERT_EQ(::lstat(foreign.sub("tree/link").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // The read-only file inside the tree must neither stop the deletion of the source nor lose its
  // mode on the way.
  EXPECT_EQ(modeOf(foreign.sub("tree/ro.txt")), 0444u);
  EXPECT_EQ(modeOf(foreign.sub("tree/inner")), 0750u);
}

// Handed to the copy as its user data. Each pair holds the total first and the transferred bytes
// second.
struct ProgressLog {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  size_t cancelAtCall = 0;  // 0: never
};

platform::CopyProgress recordProgress(uint64_t total, uint64_t transferred, void* userData) {
  auto* log = static_cast<ProgressLog*>(userData);
  log->calls.emplace_back(total, transferred);
  // The call is recorded before the comparison, so calls count from 1: a cancelAtCall of 1 stops
  // at the report made before the first chunk. The size is at least 1 here, so 0 never matches.
  return log->calls.size() == log->cancelAtCall ? platform::CopyProgress::Cancel : platform::CopyProgress::Continue;
}

TEST_F(FileSystemTest, CopyReportsProgressPerChunkAndKeepsModeAndTime) {
  const std::string content(1500 * 1000, 'z');
  const std::string source = file("big", content, 0750);
  // An old, fixed time is set on the source, so a copy that merely kept its own creation time
  // would fail the check below.
  ASSERT_TRUE(platform::setLastWriteTime(source, platform::fileTimeFromUnix(1500000000, 0)));
  ProgressLog log;
  ASSERT_TRUE(platform::copyFileWithProgress(source, dir.sub("copy"), recordProgress, &log));
  EXPECT_EQ(readFile(dir.sub("copy")), content);
  EXPECT_EQ(modeOf(dir.sub("copy")), 0750u);
  struct stat st {};
  ::stat(dir.sub("copy").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

  ASSERT_GE(log.calls.size(), 3u);  // before the first chunk, then more than one chunk
  EXPECT_EQ(log.calls.front().second, 0u);
  EXPECT_EQ(log.calls.back().second, content.size());
  for (size_t i = 0; i < log.calls.size(); ++i) {
    EXPECT_EQ(log.calls[i].first, content.size());
    if (i > 0) {
      // Strictly greater: a chunk reported twice, or a report without progress, fails here.
      EXPECT_GT(log.calls[i].second, log.calls[i - 1].second);
    }
  }
}

TEST_F(FileSystemTest, CancelledCopyLeavesNoPartialFile) {
  const std::string source = file("big", std::string(1500 * 1000, 'c'));
  // Call 1 comes before any byte is copied, call 2 after the first chunk. The second case
  // therefore has to clean up data already written.
  for (size_t cancelAt : {1u, 2u}) {
    ProgressLog log;
    log.cancelAtCall = cancelAt;
    EXPECT_FALSE(platform::copyFileWithProgress(source, dir.sub("copy"), recordProgress, &log));
    EXPECT_EQ(platform::getLastError(), platform::kErrorRequestAborted);
    EXPECT_FALSE(fileExists(dir.sub("copy"))) << "cancelled at call " << cancelAt;
    // After Cancel the routine must not be called again, so the number of calls equals the one
    // that cancelled.
    EXPECT_EQ(log.calls.size(), cancelAt);
  }
}

TEST_F(FileSystemTest, CopyReplacesAWritableDestinationOnly) {
  const std::string source = file("src", "new");
  // The old content is longer than the new, 11 bytes against 3, so a destination overwritten
  // without being cut would keep a tail and fail the comparison.
  const std::string writable = file("w", "old old old");
  EXPECT_TRUE(platform::copyFileWithProgress(source, writable, nullptr, nullptr));
  EXPECT_EQ(readFile(writable), "new");
  const std::string readOnly = file("ro", "old", 0444);
  // No replace flag exists here: a writable destination is replaced without asking, and the
  // read-only bit alone protects a file.
  EXPECT_FALSE(platform::copyFileWithProgress(source, readOnly, nullptr, nullptr));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(readFile(readOnly), "old");
}

// A link under the destination's name is replaced by the copy: the file it leads to stays.
TEST_F(FileSystemTest, CopyReplacesALinkUnderTheDestinationsNameNeverItsTarget) {
  const std::string source = file("src", "new");
  const std::string target = file("target", "kept");
  ASSERT_EQ(::symlink(target.c_str(), dir.sub("link").c_str()), 0);
  ASSERT_TRUE(platform::copyFileWithProgress(source, dir.sub("link"), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.sub("link")));
  EXPECT_EQ(readFile(dir.sub("link")), "new");
  EXPECT_EQ(readFile(target), "kept");
}

TEST_F(FileSystemTest, CopyOntoItselfLosesNothing) {
  const std::string source = file("src", "precious");
  // Opening the destination with truncation would empty the source before its first byte was read,
  // so the same file on both sides has to be detected beforehand.
  EXPECT_FALSE(platform::copyFileWithProgress(source, source, nullptr, nullptr));
  EXPECT_EQ(platform::getLastError(), platform::kErrorSharingViolation);
  EXPECT_EQ(readFile(source), "precious");
}

TEST_F(FileSystemTest, CopyOfAMissingSource) {
  EXPECT_FALSE(platform::copyFileWithProgress(dir.sub("absent"), dir.sub("copy"), nullptr, nullptr));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(fileExists(dir.sub("copy")));
}

TEST_F(FileSystemTest, ReadOnlyIsSetAndClearedOnFilesOnly) {
  const std::string path = file("f", "", 0664);
  EXPECT_TRUE(platform::setReadOnly(path, true));
  // 0x21 is the read-only bit 0x01 together with the archive bit 0x20. An ordinary writable file
  // reads back as 0x20 alone.
  EXPECT_EQ(attributesOf(path), 0x21u);
  // Read-only takes the write bit from owner, group and others alike: 0664 becomes 0444.
  EXPECT_EQ(modeOf(path), 0444u);
  // Normal carries no read-only bit, so setting it makes the file writable again.
  EXPECT_TRUE(platform::setFileAttributes(path, platform::kAttributeNormal));
  EXPECT_EQ(attributesOf(path), 0x20u);
  EXPECT_TRUE(platform::setFileAttributes(path, platform::kAttributeReadOnly | platform::kAttributeArchive));
  EXPECT_EQ(attributesOf(path), 0x21u);

  ::mkdir(dir.sub("d").c_str(), 0755);
  // On a directory the call reports success but changes nothing. Without its write bit a directory
  // would accept no new entries, which is not what the Windows attribute means.
  EXPECT_TRUE(platform::setReadOnly(dir.sub("d"), true));
  EXPECT_EQ(modeOf(dir.sub("d")), 0755u);
  EXPECT_FALSE(platform::setReadOnly(dir.sub("absent"), true));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
}

// Sets the process-wide umask for one scope. umask(2) returns the mask it replaces, so the
// constructor installs and saves in one call, and the destructor restores it even when a failed
// ASSERT leaves the test early.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
  ~UmaskScope() { ::umask(m_previous); }

 private:
  mode_t m_previous;
};

TEST_F(FileSystemTest, UnixModeKeepsExecuteBitsButNoSpecialBitsAndRespectsUmask) {
  const std::string path = file("prog", "#!/bin/sh\n", 0600);
  // The expected mode is the stored mode, cut to 0777, without the umask's bits. 0100755 loses its
  // file type and 04755 its set-user-id bit, both giving 0755; 07777 becomes 0777 and then 0755
  // under 022; 0755 under 077 leaves 0700.
  struct Case {
    mode_t umask;
    uint32_t stored;
    mode_t expected;
  } cases[] = {
      {022, 0755, 0755}, {022, 0100755, 0755}, {022, 04755, 0755}, {022, 07777, 0755},
      {077, 0755, 0700}, {022, 0444, 0444},    {002, 0775, 0775},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the original umask.
    UmaskScope scope(c.umask);
    EXPECT_TRUE(platform::applyUnixMode(path, c.stored));
    EXPECT_EQ(modeOf(path), c.expected) << std::oct << c.stored << " umask " << c.umask;
  }
}

TEST_F(FileSystemTest, UnixModeNeverLocksTheOwnerOutOfADirectory) {
  ::mkdir(dir.sub("d").c_str(), 0755);
  UmaskScope scope(022);
  // 0555 would take the owner's write permission, and nothing more could be created in the
  // directory. The owner's write bit is kept, which gives 0755.
  EXPECT_TRUE(platform::applyUnixMode(dir.sub("d"), 0555));
  EXPECT_EQ(modeOf(dir.sub("d")), 0755u);
}

TEST_F(FileSystemTest, LastWriteTimeFromAWindowsFileTime) {
  const std::string path = file("f", "");
  // 2020-01-01 00:00:00.5 UTC.
  ASSERT_TRUE(platform::setLastWriteTime(path, 132223104005000000ULL));
  struct stat st {};
  ::stat(path.c_str(), &st);
  // A Windows file time counts 100 ns ticks from 1601, and 1970 lies at 116444736000000000. The
  // difference here is 15778368005000000 ticks, that is 1577836800.5 seconds.
  EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  // The odd 99 ns are less than one tick and are dropped, so the result equals the value for
  // exactly half a second.
  EXPECT_EQ(platform::fileTimeFromUnix(1577836800, 500000099), 132223104005000000ULL);
  EXPECT_EQ(platform::fileTimeFromUnix(0, 0), 116444736000000000ULL);
  // Before 1970.
  ASSERT_TRUE(platform::setLastWriteTime(path, platform::fileTimeFromUnix(-86400, 250000000)));
  ::stat(path.c_str(), &st);
  // The time is 86399.75 seconds before 1970. The seconds must be rounded down to -86400 with 0.25
  // s added, since tv_nsec may not be negative; rounding towards zero would give -86399 and a
  // negative rest.
  EXPECT_EQ(st.st_mtim.tv_sec, -86400);
  EXPECT_EQ(st.st_mtim.tv_nsec, 250000000);
}

TEST_F(FileSystemTest, AnAtomicSaveKeepsThePermissionBitsAndGivesANewFileTheUmasksOnes) {
  // With this umask a newly created file could not get 0664, as the group's write bit would be
  // masked out. The save therefore has to set the old file's bits explicitly.
  UmaskScope scope(022);
  for (const mode_t mode : {0600, 0640, 0664, 0755}) {
    const std::string path = file("state" + std::to_string(mode), "old", mode);
    ASSERT_TRUE(platform::writeFileAtomically(path, "new")) << std::oct << mode;
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
  }
  ASSERT_TRUE(platform::writeFileAtomically(dir.sub("fresh"), "x"));
  // No earlier file gives a mode, so the usual 0666 without the bits of 022 leaves 0644.
  EXPECT_EQ(modeOf(dir.sub("fresh")), 0644u);
  // The content first goes to a neighbour with the suffix .tmp, which must be gone once the save
  // has succeeded.
  EXPECT_FALSE(fileExists(dir.sub("fresh.tmp")));
}

// The saved file is the name itself: a link under it, or under its temporary file, is a leftover,
// replaced; the file it leads to stays as it was. Only the links' directory may be renamed or
// unlinked in: a save that touched the other is refused and recorded.
TEST_F(FileSystemTest, AnAtomicSaveReplacesALinkUnderItsNameNeverTheFileItLeadsTo) {
  ::mkdir(dir.sub("real").c_str(), 0755);
  ::mkdir(dir.sub("links").c_str(), 0755);
  const std::string target = file("real/Kestrand.dat", "old", 0640);
  ASSERT_EQ(::symlink(target.c_str(), dir.sub("links/absolute").c_str()), 0);
  ASSERT_EQ(::symlink("../real/Kestrand.dat", dir.sub("links/relative").c_str()), 0);
  ASSERT_EQ(::symlink("relative", dir.sub("links/chain").c_str()), 0);
  ASSERT_EQ(::symlink("../real/new.dat", dir.sub("links/dangling").c_str()), 0);
  // This link sits where the save of "links/saved" puts its temporary file. Writing through it
  // would overwrite the target in the other directory.
  ASSERT_EQ(::symlink(target.c_str(), dir.sub("links/saved.tmp").c_str()), 0);
  file("links/saved", "before");
  pathguard::Confinement confinement(dir.sub("links"));
  // The chain comes first, while "relative" is still a link and the chain has two steps. Saved
  // later, it would lead to a regular file and test less. Each file receives its own name as
  // content, so a save that landed elsewhere shows.
  for (const char* link : {"links/chain", "links/absolute", "links/relative", "links/dangling", "links/saved"}) {
    ASSERT_TRUE(platform::writeFileAtomically(dir.sub(link), link)) << link;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.sub(link))) << link;
    EXPECT_EQ(readFile(dir.sub(link)), link);
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(modeOf(target), 0640u);
  std::set<std::string> names;
  for (const char* folder : {"links", "real"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.sub(folder)))
      names.insert(std::string(folder) + "/" + entry.path().filename().string());
  }
  // The exact set proves two absences: the dangling link's target was not created in "real", and
  // no temporary file is left in "links".
  EXPECT_EQ(names, (std::set<std::string>{"links/absolute", "links/chain", "links/dangling", "links/relative",
                                          "links/saved", "real/Kestrand.dat"}));
  EXPECT_TRUE(pathguard::refused().empty());
}

TEST_F(FileSystemTest, AnAtomicSaveReplacesALinkLoopAndAFifoButNeverADirectory) {
  // The two links lead to each other, so opening either by following it fails with ELOOP.
  // Replacing the name itself works, and the other link stays a link.
  ASSERT_EQ(::symlink("b", dir.sub("a").c_str()), 0);
  ASSERT_EQ(::symlink("a", dir.sub("b").c_str()), 0);
  EXPECT_TRUE(platform::writeFileAtomically(dir.sub("a"), "x"));
  EXPECT_EQ(readFile(dir.sub("a")), "x");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.sub("b")));
  ASSERT_EQ(::mkfifo(dir.sub("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.sub("fifo.tmp").c_str(), 0600), 0);
  {
    // Opening a FIFO blocks until the other end is opened, so a save that opened the leftover
    // temporary name would hang. The watchdog covers only this call.
    testsupport::FifoWatchdog watchdog(dir.sub("fifo.tmp"));
    EXPECT_TRUE(platform::writeFileAtomically(dir.sub("fifo"), "y"));
  }
  EXPECT_EQ(readFile(dir.sub("fifo")), "y");
  ::mkdir(dir.sub("full").c_str(), 0755);
  file("full/inside", "");
  // "full" already exists, so its mkdir in the loop simply fails; "empty" is created there. Both
  // must refuse, as a file cannot be renamed over a directory even when it is empty.
  for (const char* directory : {"empty", "full"}) {
    ::mkdir(dir.sub(directory).c_str(), 0755);
    EXPECT_FALSE(platform::writeFileAtomically(dir.sub(directory), "z")) << directory;
    EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied) << directory;
    EXPECT_TRUE(std::filesystem::is_directory(dir.sub(directory))) << directory;
  }
}

// Whatever lies at the name already is neither followed, opened nor replaced.
TEST_F(FileSystemTest, CreateRegularFileWritesOnlyWhereNothingLies) {
  ASSERT_TRUE(platform::createRegularFile(dir.sub("new"), "content"));
  EXPECT_EQ(readFile(dir.sub("new")), "content");
  EXPECT_TRUE(platform::isRegularFileItself(dir.sub("new")));
  file("elsewhere", "untouched");
  ASSERT_EQ(::symlink(dir.sub("elsewhere").c_str(), dir.sub("link").c_str()), 0);
  // An open that creates without insisting on a new name would follow this link and create
  // "absent". The check after the loop makes sure it did not.
  ASSERT_EQ(::symlink(dir.sub("absent").c_str(), dir.sub("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.sub("fifo").c_str(), 0644), 0);
  ::mkdir(dir.sub("directory").c_str(), 0755);
  for (const char* name : {"new", "link", "dangling", "fifo", "directory"}) {
    EXPECT_FALSE(platform::createRegularFile(dir.sub(name), "other")) << name;
    EXPECT_EQ(platform::getLastError(), platform::kErrorAlreadyExists) << name;
  }
  EXPECT_EQ(readFile(dir.sub("new")), "content");
  EXPECT_EQ(readFile(dir.sub("elsewhere")), "untouched");
  EXPECT_FALSE(std::filesystem::exists(dir.sub("absent")));
  // "link" leads to a regular file and still does not count: the name itself is judged, without
  // following it.
  for (const char* name : {"link", "dangling", "fifo", "directory", "absent"})
    EXPECT_FALSE(platform::isRegularFileItself(dir.sub(name))) << name;
  EXPECT_FALSE(platform::createRegularFile(dir.sub("absent/new"), "x"));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

TEST_F(FileSystemTest, CurrentDirectoryGetAndSet) {
  std::string previous;
  ASSERT_TRUE(platform::getCurrentDirectory(previous));
  // The checks up to the restoring call are EXPECTs, so a failed one does not leave later tests in
  // a directory that is about to vanish.
  ASSERT_TRUE(platform::setCurrentDirectory(dir.path()));
  std::string current;
  EXPECT_TRUE(platform::getCurrentDirectory(current));
  // Both sides are resolved first, since the system reports the directory without links while the
  // temporary path may contain one.
  EXPECT_EQ(std::filesystem::canonical(current), std::filesystem::canonical(dir.path()));
  EXPECT_FALSE(platform::setCurrentDirectory(dir.sub("absent")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  ASSERT_TRUE(platform::setCurrentDirectory(previous));
}

}  // namespace
