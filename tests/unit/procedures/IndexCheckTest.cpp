/*
 * Runs one IndexCheck object against a local directory holding a list file and, when a test writes
 * it, an index beside it. Each refresh reads the source again and either puts an index in use or
 * leaves none, and the list, package and order checks then answer from that result. The object
 * lives as long as the test, so a serial accepted by one refresh counts against the next. The
 * tests cover a missing, older or expired index, altered content, and the copy kept in the working
 * directory.
 */
#include "procedures/IndexCheck.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "base/CErreur.h"
#include "procedures/AgentClient.h"
#include "signature/Sha256.h"
#include "support/LogCapture.h"
#include "support/Minisign.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
using ondravel::procedures::AgentClient;
using ondravel::procedures::IndexCheck;
using ondravel::procedures::Settings;

// Gives the "size digest" pair used on the index's list and package lines, so the expected values
// follow from the same bytes the test writes to disk.
std::string measured(const std::string& bytes) {
  return std::to_string(bytes.size()) + " " + signature::digestText(signature::sha256(bytes));
}

// Formats in UTC through gmtime_r, so the expiry does not depend on the machine's time zone. The
// text takes 20 characters and its terminator, well within the 32 bytes.
std::string utc(std::time_t at) {
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A local source (the list file and, when asked, its index beside it) and the checks of one query.
class IndexCheckTest : public ::testing::Test {
 protected:
  // Directory and list name together give the path of the file written here. With internet off,
  // the tests read that directory instead of a server; no key is set, so a test that needs one
  // sets it itself.
  void SetUp() override {
    run("mkdir -p " + dir.sub("work") + " " + dir.sub("local"));
    writeFile(dir.sub("local/liste.txt"), kList);
    settings.internet = false;
    settings.localDirectory = dir.sub("local") + "/";
    settings.localListName = "liste.txt";
    settings.applicationName = "App";
    settings.version = "1.0";
    settings.extract = dir.sub("work");
  }

  // The index of the list, the baseline 1.0 and 1.1 (package named as given), expiring then.
  void writeIndex(uint64_t serial, std::time_t expires = std::time(nullptr) + 3600) {
    // The 1.0 baseline has no package, hence the measure of zero bytes. The list line is measured
    // from kList, 12 bytes, and 1.1's package from kPackage, 18 bytes, so a file altered by a test
    // no longer matches.
    writeFile(dir.sub("local/liste.txt.index"), "ondravel-index 1\napplication App\nserial " + std::to_string(serial) +
                                                    "\nexpires " + utc(expires) + "\nlist " + measured(kList) +
                                                    "\nversion 1.0 0 0\npackage " + measured("") +
                                                    "\nversion 1.1 0 0\npackage " + measured(kPackage) + "\nend\n");
  }
  Outcome refresh() {
    // The client is new at each call while index stays the fixture's, so only IndexCheck can carry
    // anything from one refresh to the next.
    AgentClient client({}, ondravel::http::HttpSettings{});
    return index.refresh(client, settings);
  }

  static constexpr const char* kList = "1\n~1.0\n~1.1\n";
  static constexpr const char* kPackage = "the package of 1.1";
  TempDir dir;
  Settings settings;
  IndexCheck index;
};

TEST_F(IndexCheckTest, ASourceWithoutAnIndexIsRefusedOnlyUnderAKeyThatRequiresOne) {
  if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
  MinisignKey key;
  // An index is demanded only when a key is set and requireIndex is true: the first case has the
  // requirement without a key and passes, the third has the key without the requirement.
  const struct {
    const char* what;
    bool withKey;
    bool required;
    Outcome outcome;
  } cases[] = {
      {"no key", false, true, Outcome::success()},
      {"a key", true, true, Outcome::failure(code::kVersionFailed, code::kIndexMissing)},
      {"a key and REQUIRE_INDEX=0", true, false, Outcome::success()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.publicKey = c.withKey ? key.publicKeyLine() : "";
    settings.requireIndex = c.required;
    EXPECT_EQ(refresh(), c.outcome);
    EXPECT_EQ(index.index(), nullptr);
    // Without an index in use every check holds.
    EXPECT_TRUE(index.checkList(dir.sub("local/liste.txt"), code::kVersionFailed).ok());
    // 0.1 would be a step back from 1.0, yet it passes because there is no index to order the
    // versions by.
    EXPECT_TRUE(index.checkComesAfter("0.1", "1.0", code::kVersionFailed).ok());
  }
}

TEST_F(IndexCheckTest, AnUnsignedIndexIsUsedWithoutAKeyAndHeldToItsDigestsAndOrder) {
  writeIndex(1);
  // The capture starts before the refresh, since the notice about the unverified index is logged
  // during it.
  LogCapture log;
  ASSERT_TRUE(refresh().ok());
  ASSERT_NE(index.index(), nullptr);
  EXPECT_TRUE(log.contains("Index de publication non vérifié", "INFO"));
  EXPECT_TRUE(index.checkList(dir.sub("local/liste.txt"), code::kVersionFailed).ok());
  // One line more than the measured list changes both size and digest, so the check refuses the
  // file as one the index does not name.
  writeFile(dir.sub("work/edited"), std::string(kList) + "~9.9\n");
  EXPECT_EQ(index.checkList(dir.sub("work/edited"), code::kVersionFailed),
            Outcome::failure(code::kVersionFailed, code::kIndexNotNamed));
  // A failed check also leaves its secondary code in the CErreur singleton, not only in the
  // returned Outcome.
  EXPECT_EQ(CErreur::getInstance()->getSecondaryCode(), code::kIndexNotNamed);
  writeFile(dir.sub("work/package"), kPackage);
  EXPECT_TRUE(index.checkPackage("1.1", dir.sub("work/package"), code::kVersionFailed).ok());
  EXPECT_FALSE(index.isStale("1.1", dir.sub("work/package")));
  // The same path now holds other bytes than those measured for 1.1, which makes the package on
  // disk stale.
  writeFile(dir.sub("work/package"), "another package");
  EXPECT_TRUE(index.isStale("1.1", dir.sub("work/package")));
  // The candidate comes first and the current version second: 1.0 offered to a host at 1.1 goes
  // backwards, 1.1 offered to a host at 1.0 goes forwards.
  EXPECT_EQ(index.checkComesAfter("1.0", "1.1", code::kVersionFailed),
            Outcome::failure(code::kVersionFailed, code::kIndexRolledBack));
  EXPECT_TRUE(index.checkComesAfter("1.1", "1.0", code::kVersionFailed).ok());
}

TEST_F(IndexCheckTest, AnExpiredOrOlderIndexIsRefusedAndNoneIsInUse) {
  writeIndex(2);
  ASSERT_TRUE(refresh().ok());
  // Serial 1 after an accepted serial 2 is a rollback. The refusal also drops the index that was
  // in use, so the earlier one does not stay behind.
  writeIndex(1);
  EXPECT_EQ(refresh(), Outcome::failure(code::kVersionFailed, code::kIndexRolledBack));
  EXPECT_EQ(index.index(), nullptr);
  // Serial 3 is above the accepted 2, so only the expiry, one second in the past, can cause this
  // refusal.
  writeIndex(3, std::time(nullptr) - 1);
  EXPECT_EQ(refresh(), Outcome::failure(code::kVersionFailed, code::kIndexExpired));
  EXPECT_EQ(index.index(), nullptr);
}

// The hosts read the index in use from the working directory: its text as the source served it
// while one is in use, no copy while none is (refused, or none offered).
TEST_F(IndexCheckTest, TheIndexInUseIsKeptInTheWorkingDirectoryForTheHosts) {
  const struct {
    const char* what;
    uint64_t serial;  // 0: the source offers none
    bool inUse;
  } steps[] = {
      {"an index", 2, true},
      {"an older one, refused", 1, false},
      {"a newer one", 3, true},
      {"none offered", 0, false},
  };
  const std::string kept = dir.sub("work/.ondravel-index");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.serial) writeIndex(step.serial);
    if (!step.serial) std::filesystem::remove(dir.sub("local/liste.txt.index"));
    // A source that offers none is still a success here, as no key is set; only the older index of
    // the second step makes the refresh fail.
    EXPECT_EQ(refresh().ok(), step.inUse || !step.serial);
    ASSERT_EQ(index.index() != nullptr, step.inUse);
    EXPECT_EQ(readFile(kept), step.inUse ? readFile(dir.sub("local/liste.txt.index")) : "");
    // Tells a missing copy from an empty one, which the comparison of contents above cannot do.
    EXPECT_EQ(fileExists(kept), step.inUse);
  }
}

// The server's answer goes to the working directory: without one nothing is asked or written.
TEST_F(IndexCheckTest, AServerWithoutAWorkingDirectoryIsAskedNothing) {
  settings.internet = true;
  // Takes away the directory SetUp gave, the only change besides turning to the server.
  settings.extract.clear();
  EXPECT_TRUE(refresh().ok());
  EXPECT_EQ(index.index(), nullptr);
}

}  // namespace
