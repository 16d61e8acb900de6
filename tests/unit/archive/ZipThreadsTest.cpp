/*
 * Checks that unpacking a zip on several threads cannot be told apart from unpacking it on one.
 * The fixture's unpack runs a ZipUnpacker with a given thread count and records the progress seen
 * at log lines and at the end. The tests compare trees, modes, progress and reported errors
 * between thread counts, then check how the thread count is bounded. The last test covers the
 * ordering rule on plain lists of names, without an archive: which earlier entry an entry has to
 * wait for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/EntryOrder.h"
#include "archive/ZipUnpacker.h"
#include "base/CMajElement.h"
#include "base/C_Logger.h"
#include "platform/Processors.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using archivetest::ZipEntry;
using testsupport::fileExists;
using testsupport::writeFile;

namespace {

// Every path below root with its type, content and permission bits.
std::map<std::string, std::string> treeWithModes(const std::string& root) {
  std::map<std::string, std::string> tree = archivetest::listTree(root);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, which
  // the listing already shows.
  for (auto& [relative, description] : tree)
    description += " mode " + std::to_string(archivetest::fileMode(root + "/" + relative) & 07777);
  return tree;
}

class ZipThreadsTest : public ::testing::Test {
 protected:
  // Unpacks on threads into a fresh directory; the progress goes from 10 to 90.
  bool unpack(int64_t threads, const std::string& destination, std::vector<int32_t>* seen = nullptr) {
    fs::create_directories(destination);
    CMajElement element;
    element.setProgress(10);
    element.setProgressMax(90);
    auto probe = std::make_shared<archivetest::ProgressProbe>(element);
    const auto logger = log4cxx::Logger::getLogger(C_Logger::kLoggerName);
    // The logger is looked up by name and outlives this call, while the probe watches a local
    // element. It is therefore removed before returning, and the result is held in a variable
    // until then.
    logger->addAppender(probe);
    const bool unpacked = ZipUnpacker(&element, unpackbounds::Limits(), threads).unzip(archive, destination);
    logger->removeAppender(probe);
    progressEnd = element.getProgress();
    if (seen) *seen = probe->seen;
    return unpacked;
  }

  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  // Initialised from tmp, so it must stay declared after it.
  const std::string archive = tmp.sub("package.zip");
  int32_t progressEnd = 0;
};

// A tree of many entries made by a real archiver: small and large files (more than one copy
// block), several directories, execute bits, an empty file.
std::string makeTree(const std::string& source) {
  for (int i = 0; i < 40; ++i) {
    const std::string directory = source + "/d" + std::to_string(i % 5) + (i % 3 == 0 ? "/inner" : "");
    fs::create_directories(directory);
    // For example f6 goes to d1/inner with 6 * 37 = 222 bytes, and f7 goes to d2 with 300 KiB + 7
    // bytes.
    const size_t size = i % 7 == 0 ? 300 * 1024 + static_cast<size_t>(i) : static_cast<size_t>(i) * 37;
    std::string content(size, '\0');
    // The pattern repeats every 253 bytes, and no power of two is a multiple of 253, so a block of
    // such a size written at the wrong offset changes the content. Adding i gives each file a
    // different first byte.
    for (size_t b = 0; b < size; ++b) content[b] = static_cast<char>((b * 7 + static_cast<size_t>(i)) % 253);
    const std::string path = directory + "/f" + std::to_string(i);
    writeFile(path, content);
    ::chmod(path.c_str(), i % 4 == 0 ? 0755 : 0644);
  }
  return source;
}

// The run on one thread is the reference. It is first compared with the source tree, so that the
// later runs are not measured against a wrong result. Modes are compared between runs only, not
// with the source.
TEST_F(ZipThreadsTest, AnyThreadCountGivesTheSameTreeLogAndProgress) {
  const std::string source = makeTree(tmp.sub("source"));
  archivetest::zipTree(source, archive);
  std::vector<int32_t> inOrder;
  ASSERT_TRUE(unpack(1, tmp.sub("one"), &inOrder));
  const auto expected = treeWithModes(tmp.sub("one"));
  ASSERT_EQ(archivetest::listTree(tmp.sub("one")), archivetest::listTree(source));
  ASSERT_EQ(progressEnd, 90);
  for (const int64_t threads : {2, 8}) {
    SCOPED_TRACE(threads);
    std::vector<int32_t> seen;
    const std::string destination = tmp.sub("threads" + std::to_string(threads));
    ASSERT_TRUE(unpack(threads, destination, &seen));
    EXPECT_EQ(treeWithModes(destination), expected);
    EXPECT_EQ(seen, inOrder);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(progressEnd, 90);
  }
  EXPECT_FALSE(log.contains("", "ERROR"));
}

struct TwoFailures {
  const char* what;
  ZipEntry fifth;
  ZipEntry ninth;
  std::string fifthReport;
  std::string ninthReport;
};

// The first entry that fails in the archive's order is the one reported, whichever thread met
// its failure first; nothing after it stays.
TEST_F(ZipThreadsTest, TheFirstFailingEntryInTheArchivesOrderIsReported) {
  const std::string destination = tmp.sub("out");
  const TwoFailures cases[] = {
      {"two refused names",
       {"../fifth", "x"},
       {"../ninth", "y"},
       "Nom de fichier refusé '../fifth'",
       "Nom de fichier refusé '../ninth'"},
      {"a file that cannot be created, then a refused name",
       {"blocked", "x"},
       {"../ninth", "y"},
       "Erreur ouverture fichier courant '" + destination + "/blocked'",
       "Nom de fichier refusé '../ninth'"},
  };
  // One thread is included because it defines the expected outcome: e1 to e4 are present, e6 to
  // e12 are not, and only the fifth entry's error is in the log.
  for (const int64_t threads : {1, 2, 8}) {
    for (const TwoFailures& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      fs::remove_all(destination);
      fs::create_directories(destination + "/blocked");  // a directory where the file should go
      std::vector<ZipEntry> entries;
      for (int i = 1; i <= 12; ++i)
        entries.push_back(i == 5 ? c.fifth : i == 9 ? c.ninth : ZipEntry{"e" + std::to_string(i), std::string(i, 'e')});
      archivetest::writeZip(archive, entries);
      // The two cases share the ninth entry's message and the rounds repeat the fifth's, so lines
      // of an earlier round would spoil the checks.
      log.clear();
      EXPECT_FALSE(unpack(threads, destination));
      EXPECT_TRUE(log.contains(c.fifthReport, "ERROR"));
      EXPECT_FALSE(log.contains(c.ninthReport));
      for (int i = 1; i <= 12; ++i) {
        if (i != 5 && i != 9) {
          EXPECT_EQ(fileExists(destination + "/e" + std::to_string(i)), i < 5) << i;
        }
      }
    }
  }
}

// A setting of 0 or below selects the default, which lies between 1 and kDefaultThreads. A large
// setting is cut to the usable processors, not to the default.
TEST_F(ZipThreadsTest, ThreadsAreBoundedByTheSettingAndTheProcessors) {
  EXPECT_EQ(ZipUnpacker::threadsFor(1), 1u);
  EXPECT_GE(ZipUnpacker::threadsFor(0), 1u);
  EXPECT_LE(ZipUnpacker::threadsFor(0), ZipUnpacker::kDefaultThreads);
  EXPECT_EQ(ZipUnpacker::threadsFor(1000), platform::usableProcessors());
  EXPECT_EQ(ZipUnpacker::threadsFor(-3), ZipUnpacker::threadsFor(0));
}

struct OrderCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<size_t> awaited;
};

// The expected value is the index of an earlier entry, or kNone. Where several earlier entries
// conflict, the latest is expected: for d/x, e, d/y, d/ the last entry conflicts with 0 and 2 and
// gets 2.
TEST(EntryOrderTest, EntriesOnOnePathKeepTheArchivesOrder) {
  constexpr size_t kNone = entryorder::kNone;
  const OrderCase cases[] = {
      {"separate files", {"a", "b", "c"}, {kNone, kNone, kNone}},
      {"one name twice", {"a", "b", "a"}, {kNone, kNone, 0}},
      {"a directory entry, then files below it", {"d/", "d/x", "d/y"}, {kNone, 0, 0}},
      {"files, then their directory entry", {"d/x", "e", "d/y", "d/"}, {kNone, kNone, kNone, 2}},
      {"a file where a later entry needs a directory", {"a", "a/b"}, {kNone, 0}},
      {"a directory entry waits for what may make its parent", {"p/q/f", "p/r/"}, {kNone, 0}},
      {"siblings of files go in any order", {"p/q/f", "p/r"}, {kNone, kNone}},
      {"empty and dot elements do not count", {"a//./b", "a/b"}, {kNone, 0}},
      {"the empty name waits for everything", {"a", "b", ""}, {kNone, kNone, 1}},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(entryorder::awaitedEntries(c.names), c.awaited) << c.what;
}

}  // namespace
