// The serial record of a working directory: what it refuses and keeps, what it does with a record
// it cannot use, what lies under its name, and that the clean-up of the directory leaves it.
#include "releaseindex/SerialStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "IndexTexts.h"
#include "fs/DirectoryTree.h"
#include "platform/LastError.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"
#include "support/TextEdit.h"

namespace {

using namespace indextexts;
using releaseindex::ReleaseIndex;
using releaseindex::SerialStore;
using releaseindex::Source;
using State = releaseindex::SerialStore::State;
using testsupport::readFile;
using testsupport::replaced;
using testsupport::TempDir;
using testsupport::writeFile;

// serverIndex() under another serial (and, when given, another application or expiry).
ReleaseIndex indexOf(const std::string& serial, const std::string& application = "App",
                     const std::string& expires = "2027-01-06T07:06:22Z") {
  // The serial is matched together with its line end, and each search text has to stay in step
  // with what serverIndex() holds. An edit that found nothing would leave the index at serial 7,
  // for App, or at its old expiry.
  std::string text = replaced(serverIndex(), "serial 7\n", "serial " + serial + "\n");
  text = replaced(text, "application App\n", "application " + application + "\n");
  text = replaced(text, "2027-01-06T07:06:22Z", expires);
  auto reading = releaseindex::readIndex(text);
  EXPECT_TRUE(reading.index) << reading.refusal;
  return *reading.index;
}

// The line the store should write for this index: application, source, serial and digest with one
// blank between them, then LF. Serial 7 of App from the server gives "App server 7 ", the digest's
// text and LF. The tests compare whole files with it, so a change of the record's format has to be
// made here too.
std::string lineOf(const ReleaseIndex& index, const char* source) {
  return index.application + " " + source + " " + std::to_string(index.serial) + " " +
         signature::digestText(index.digest) + "\n";
}

// GoogleTest builds a new fixture for each test, so each starts with a directory of its own and no
// record in it.
class SerialStoreTest : public ::testing::Test {
 protected:
  std::string recordPath() const { return dir.sub(releaseindex::kSerialRecord); }

  TempDir dir;
};

TEST_F(SerialStoreTest, ANewWorkingDirectoryHasSeenNothingAndReadingWritesNothing) {
  const SerialStore store = SerialStore::load(dir.path());
  EXPECT_EQ(store.state(), State::Absent);
  EXPECT_EQ(store.path(), recordPath());
  EXPECT_FALSE(store.seen("App", Source::Server));
  // An empty result from check() means the index is not refused. With nothing seen, even serial 1
  // passes.
  EXPECT_FALSE(store.check(Source::Server, indexOf("1")));
  EXPECT_FALSE(testsupport::fileExists(recordPath()));
}

TEST_F(SerialStoreTest, KeepsTheHighestSerialAndTheDigestOfItsIndex) {
  const ReleaseIndex seven = indexOf("7");
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, seven));
  EXPECT_EQ(readFile(recordPath()), "ondravel-serial 1\n" + lineOf(seven, "server"));

  // A second store loaded from the same directory knows only what reached the file, so these
  // checks cover the reading as well as the writing.
  const SerialStore again = SerialStore::load(dir.path());
  EXPECT_EQ(again.state(), State::Read);
  ASSERT_TRUE(again.seen("App", Source::Server));
  EXPECT_EQ(again.seen("App", Source::Server)->serial, 7u);
  EXPECT_EQ(again.seen("App", Source::Server)->digest, seven.digest);
  EXPECT_FALSE(again.seen("App", Source::Local));
  EXPECT_FALSE(again.seen("Other", Source::Server));
}

TEST_F(SerialStoreTest, RefusesAnOlderIndexAndAnotherUnderTheSameSerial) {
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, indexOf("7")));
  // The cases are asked of a store read back from disk. It is const and check() records nothing,
  // so an accepted case such as serial 8 cannot raise the bar for the ones after it.
  const SerialStore seen = SerialStore::load(dir.path());
  struct Case {
    const char* what;
    Source source;
    ReleaseIndex index;
    bool refused;
  };
  // The record holds App, server, 7. Below 7 is refused, and 7 itself only when the digest
  // differs, which the changed expiry brings about. The last two cases show that application and
  // source together make the key: serial 1 passes for Local or for Other, although App from the
  // server stands at 7.
  const Case cases[] = {
      {"a lower serial", Source::Server, indexOf("6"), true},
      {"the first serial", Source::Server, indexOf("1"), true},
      {"the same serial, another index", Source::Server, indexOf("7", "App", "2027-01-07T07:06:22Z"), true},
      {"the same index again", Source::Server, indexOf("7"), false},
      {"the next serial", Source::Server, indexOf("8"), false},
      {"a serial far above", Source::Server, indexOf("999999999999999999"), false},
      {"a lower serial of the local source", Source::Local, indexOf("1"), false},
      {"a lower serial of another application", Source::Server, indexOf("1", "Other"), false},
  };
  for (const Case& c : cases) {
    const auto refusal = seen.check(c.source, c.index);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.what;
    if (refusal) {
      EXPECT_EQ(refusal->code, code::kIndexRolledBack) << c.what;
      // The reason has to name the serial on record, so that the reader of the message learns what
      // the index was measured against.
      EXPECT_NE(refusal->reason.find("7"), std::string::npos) << c.what << ": " << refusal->reason;
    }
  }
}

TEST_F(SerialStoreTest, AHigherSerialReplacesItsOwnLineAndKeepsTheOthers) {
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, indexOf("7")));
  ASSERT_TRUE(store.record(Source::Local, indexOf("3")));
  ASSERT_TRUE(store.record(Source::Server, indexOf("2", "Other")));
  ASSERT_TRUE(store.record(Source::Server, indexOf("9")));
  // Serial 9 takes the place of the line with 7 at the top instead of being added at the end; the
  // other two keep the order in which they were first recorded.
  EXPECT_EQ(readFile(recordPath()), "ondravel-serial 1\n" + lineOf(indexOf("9"), "server") +
                                        lineOf(indexOf("3"), "local") + lineOf(indexOf("2", "Other"), "server"));
  const SerialStore again = SerialStore::load(dir.path());
  EXPECT_EQ(again.seen("App", Source::Server)->serial, 9u);
  EXPECT_EQ(again.seen("App", Source::Local)->serial, 3u);
  EXPECT_EQ(again.seen("Other", Source::Server)->serial, 2u);
  // 8 is above the first serial recorded but below the 9 that replaced it, so only the latest line
  // counts.
  EXPECT_EQ(again.check(Source::Server, indexOf("8"))->code, code::kIndexRolledBack);
}

TEST_F(SerialStoreTest, RecordingAnIndexNotAboveTheRecordWritesNothing) {
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, indexOf("7")));
  const std::string before = readFile(recordPath());
  // AFailedSaveLeavesTheRecordAsItWasAndSaysSo shows that saving over a read-only record fails.
  // The two calls below can therefore return true only if they try no save.
  ASSERT_EQ(::chmod(recordPath().c_str(), 0444), 0) << "a write would now fail";
  EXPECT_TRUE(store.record(Source::Server, indexOf("7")));
  // True from record() means that no save failed, not that the index is acceptable: serial 5 is
  // below the 7 on record and still gives true. Refusing it is the work of check().
  EXPECT_TRUE(store.record(Source::Server, indexOf("5")));
  EXPECT_EQ(readFile(recordPath()), before);
  EXPECT_EQ(SerialStore::load(dir.path()).seen("App", Source::Server)->serial, 7u);
}

// A file under the name that is no record counts as none; the next accepted index replaces it.
TEST_F(SerialStoreTest, ADamagedRecordCountsAsNoneAndIsReplacedWhole) {
  // Header, line and digest are valid here, so that a case can spoil one thing and leave the rest
  // of the text as a real record has it.
  const std::string digest = signature::digestText(indexOf("7").digest);
  const std::string header = "ondravel-serial 1\n";
  const std::string good = "App server 7 " + digest + "\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // Several cases carry the intact line for serial 7 beside the flaw, as in "an empty line" or "a
  // line twice". They show that one bad part discards the whole record and that no line is rescued
  // from it.
  const Case cases[] = {
      {"an empty file", ""},
      {"text of another kind", "garbage\n"},
      {"another format", "ondravel-serial 2\n" + good},
      {"the header alone without LF", "ondravel-serial 1"},
      {"a last line without LF", header + good.substr(0, good.size() - 1)},
      {"a line of three fields", header + "App server 7\n"},
      {"a line of five fields", header + "App server 7 " + digest + " x\n"},
      {"another kind of source", header + "App mirror 7 " + digest + "\n"},
      {"the serial 0", header + "App server 0 " + digest + "\n"},
      {"a serial with a leading zero", header + "App server 07 " + digest + "\n"},
      {"a serial of 19 digits", header + "App server 1000000000000000000 " + digest + "\n"},
      {"a digest cut short", header + "App server 7 " + digest.substr(1) + "\n"},
      {"an application name with a slash", header + "A/p server 7 " + digest + "\n"},
      {"two spaces", header + "App  server 7 " + digest + "\n"},
      {"CR LF", header + "App server 7 " + digest + "\r\n"},
      {"an empty line", header + "\n" + good},
      {"a line twice", header + good + good},
      {"a record above 64 KiB", header + good + std::string(64 * 1024, '#') + "\n"},
  };
  for (const Case& c : cases) {
    writeFile(recordPath(), c.text);
    SerialStore store = SerialStore::load(dir.path());
    EXPECT_EQ(store.state(), State::Damaged) << c.what;
    EXPECT_FALSE(store.seen("App", Source::Server)) << c.what;
    // Serial 1 passes even where the damaged text still shows a 7: a record that cannot be used
    // holds nothing back.
    EXPECT_FALSE(store.check(Source::Server, indexOf("1"))) << c.what;
    EXPECT_EQ(readFile(recordPath()), c.text) << c.what << ": loading changes nothing";
    // The new entry is for Local while the damaged lines speak of the server. Had the store kept
    // any of them, the file compared below would hold a server line as well.
    ASSERT_TRUE(store.record(Source::Local, indexOf("2"))) << c.what;
    // A successful save also moves the store from Damaged to Read, without loading it again.
    EXPECT_EQ(store.state(), State::Read) << c.what;
    EXPECT_EQ(readFile(recordPath()), header + lineOf(indexOf("2"), "local")) << c.what;
  }
}

TEST_F(SerialStoreTest, ADirectoryUnderTheNameIsUnreadableAndKeptUntilSomeoneRemovesIt) {
  ASSERT_EQ(::mkdir(recordPath().c_str(), 0755), 0);
  // The file inside makes the directory one that a plain rmdir cannot remove, and its survival is
  // checked at the end.
  writeFile(recordPath() + "/inside", "x");
  SerialStore store = SerialStore::load(dir.path());
  EXPECT_EQ(store.state(), State::Unreadable);
  // An unreadable record refuses no index, just like an absent one; the trouble shows in state()
  // and when record() fails.
  EXPECT_FALSE(store.check(Source::Server, indexOf("1")));
  EXPECT_FALSE(store.record(Source::Server, indexOf("1")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_TRUE(testsupport::fileExists(recordPath() + "/inside"));
}

TEST_F(SerialStoreTest, ALinkOrAFifoUnderTheNameIsALeftoverRemoved) {
  const std::string target = dir.sub("elsewhere");
  const std::string targetText = "ondravel-serial 1\nApp server 9 " + signature::digestText(indexOf("9").digest) + "\n";
  for (const testsupport::NonRegularFile kind :
       {testsupport::NonRegularFile::Fifo, testsupport::NonRegularFile::LinkToDevice}) {
    testsupport::makeNonRegularFile(kind, recordPath());
    // Opening a FIFO to read normally blocks until a writer comes, so that kind alone gets a
    // watchdog. The optional leaves it out for the link and ends it with each turn of the loop.
    std::optional<testsupport::FifoWatchdog> watchdog;
    if (kind == testsupport::NonRegularFile::Fifo) watchdog.emplace(recordPath());
    // Loading is what removes the leftover. The name also has to be free again before the next
    // turn puts another kind there.
    EXPECT_EQ(SerialStore::load(dir.path()).state(), State::Absent) << testsupport::nameOf(kind);
    EXPECT_FALSE(testsupport::fileExists(recordPath())) << testsupport::nameOf(kind);
  }
  // The target is a well-formed record of serial 9. If the link were followed, the state would be
  // Read and App would have been seen, so Absent cannot come from a bad text.
  writeFile(target, targetText);
  ASSERT_EQ(::symlink(target.c_str(), recordPath().c_str()), 0);
  const SerialStore store = SerialStore::load(dir.path());
  EXPECT_EQ(store.state(), State::Absent) << "a link to a record is not followed";
  EXPECT_FALSE(store.seen("App", Source::Server));
  EXPECT_EQ(readFile(target), targetText);
}

TEST_F(SerialStoreTest, AFailedSaveLeavesTheRecordAsItWasAndSaysSo) {
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, indexOf("7")));
  const std::string before = readFile(recordPath());
  ASSERT_EQ(::chmod(recordPath().c_str(), 0444), 0);
  // Serial 8 is above the 7 on record, so this call has to save, and the read-only file makes that
  // fail.
  EXPECT_FALSE(store.record(Source::Server, indexOf("8")));
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(readFile(recordPath()), before);
  // The store in memory takes the new serial although the save failed, so memory and file now
  // differ: 8 here, 7 for a store loaded afresh.
  EXPECT_EQ(store.seen("App", Source::Server)->serial, 8u) << "the run goes on with what it accepted";
  EXPECT_EQ(SerialStore::load(dir.path()).seen("App", Source::Server)->serial, 7u);
}

TEST_F(SerialStoreTest, TheCleanUpOfTheWorkingDirectoryLeavesTheRecord) {
  SerialStore store = SerialStore::load(dir.path());
  ASSERT_TRUE(store.record(Source::Server, indexOf("7")));
  writeFile(dir.sub("inter2.tmp"), "part");
  writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\n");
  ASSERT_EQ(purgeFiles(dir.path(), "Kestrand.dat"), 1);
  EXPECT_FALSE(testsupport::fileExists(dir.sub("inter2.tmp"))) << "the clean-up ran";
  EXPECT_TRUE(testsupport::fileExists(recordPath()));
  // Reading the serial back shows that the content survived the clean-up, not just the name.
  EXPECT_EQ(SerialStore::load(dir.path()).seen("App", Source::Server)->serial, 7u);
}

}  // namespace
