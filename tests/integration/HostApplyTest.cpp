// `ondravel apply` and `ondravel rollback` after a real update from a local source: the staged
// tree installed into the application's directory, the host killed at each step of the apply.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "HostProgram.h"
#include "TestSettings.h"
#include "UpdateServer.h"
#include "hostkit/ProfileReader.h"
#include "hostkit/WorkingZones.h"
#include "support/TempDir.h"
#include "support/TreeListing.h"
#include "support/WaitUntil.h"

namespace {

using namespace testsupport;
using Listing = std::map<std::string, std::string>;

// Installs a staged 2.0 tree over a 1.0 directory through the real host program and compares
// directory listings before and after. The fixture publishes both versions to a local source, lays
// out a marked 1.0 directory, runs an update and keeps the listings of the old and the staged
// tree. The tests then start the host as separate processes in runDir and judge them by exit
// status, printed text, listings and the NUMERO_VERSION in the ini. The two versions differ by a
// changed, a removed and an added file, so a mixed tree matches neither listing.
const std::vector<DepotVersion> kDepot = {
    {"1.0", {{"app.txt", "app 1.0"}, {"old.txt", "only in 1.0"}}, "", false, 0, ""},
    {"2.0", {{"app.txt", "app 2.0"}, {"bin/tool.sh*", "#!/bin/sh\necho 2.0\n"}}, "Nouvelle version.\n", false, 0, ""}};

class HostApply : public ::testing::Test {
 protected:
  void SetUp() override {
    runDir = dir.sub("run");
    std::filesystem::create_directories(runDir + "/app");
    writeDepot(dir.sub("depot"), kDepot);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a source
    // that was not published.
    ASSERT_EQ(
        runPublisher({dir.sub("depot"), "--local", dir.sub("local"), "--application", "App"}, dir.sub("publish.out")),
        0)
        << readFile(dir.sub("publish.out"));
    std::map<std::string, std::string> settings = testSettings(runDir);
    settings["Config/LOCAL_DIR"] = dir.sub("local");
    // The leading comment line is there to be preserved: the tests compare the ini's whole text,
    // so a rewrite that dropped it would fail.
    writeFile(ini(), "; the application's settings\n" + iniText(settings));
    // 1.0 as a first installation left it, marked by hand.
    writeFile(app() + "/app.txt", "app 1.0");
    writeFile(app() + "/old.txt", "only in 1.0");
    // Without this mark apply refuses a directory that holds files, as the refusal test shows by
    // removing it.
    writeFile(app() + "/" + kApplicationMark, "");
    // Taken before the update runs, so it describes 1.0 whatever the host does next.
    oldTree = listing(app());
    const HostResult update = runHost(runDir, {"update", "--to", "2.0"});
    ASSERT_EQ(update.status, 0) << update.out << update.err;
    newTree = listing(runDir + "/target");
    // If both listings were equal, the later comparisons would pass even when apply changed
    // nothing.
    ASSERT_NE(newTree, oldTree);
  }

  std::string app() const { return runDir + "/app"; }
  std::string ini() const { return runDir + "/Ondravel.ini"; }
  std::string installedVersion() const {
    return ondravel::hostkit::getPrivateProfileString("Communication", "NUMERO_VERSION", "", 256, ini());
  }
  // The marks and the staged record are left out because they belong to one directory and not to a
  // version: the application's directory and the staging directory could not compare equal with
  // them in.
  static Listing listing(const std::string& root) {
    return treeListing(root, {kApplicationMark, kTargetMark, kStagedRecord});
  }

  TempDir dir;
  std::string runDir;
  Listing oldTree;
  Listing newTree;
};

TEST_F(HostApply, AppliesTheStagedVersionAndRollsItBack) {
  const std::string before = readFile(ini());
  HostResult result = runHost(runDir, {"apply", "--to", "app"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "2.0 installed in " + app() + " (1.0 kept for ondravel rollback).\n");
  EXPECT_EQ(listing(app()), newTree);
  EXPECT_EQ(readFile(app() + "/bin/tool.sh"), "#!/bin/sh\necho 2.0\n");
  EXPECT_FALSE(fileExists(app() + "/old.txt"));
  EXPECT_EQ(installedVersion(), "2.0");
  // The expected text is the earlier ini with one value replaced, so every other byte of the file
  // has to survive the apply.
  EXPECT_EQ(readFile(ini()), ondravel::hostkit::withProfileValue(before, "Communication", "NUMERO_VERSION", "2.0"));

  result = runHost(runDir, {"rollback", "--to", "app"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "1.0 brought back in " + app() + " (2.0 kept: ondravel rollback again brings it back).\n");
  EXPECT_EQ(listing(app()), oldTree);
  EXPECT_EQ(readFile(ini()), before);
}

TEST_F(HostApply, RefusesADirectoryThatIsNotTheApplicationsInOneLine) {
  ::unlink((app() + "/" + kApplicationMark).c_str());
  const HostResult result = runHost(runDir, {"apply", "--to", "app"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ondravel: " + app() + " is not the application's directory: it holds files and no mark " +
                            kApplicationMark + " (give --to the application's directory, or create that file in it)\n");
  // The listing ignores the mark, so it still equals oldTree although the test has just deleted
  // that file.
  EXPECT_EQ(listing(app()), oldTree);
  EXPECT_EQ(installedVersion(), "1.0");
}

struct KillPoint {
  const char* name;
  const char* heldRename;  // the rename (or exchange) the host is killed at, by the name it replaces
};

// gtest finds this overload by its argument type and prints the point's name instead of the raw
// bytes of the struct.
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class HostApplyKilled : public HostApply, public ::testing::WithParamInterface<KillPoint> {};

// Killed at a step, the host leaves the old tree or the new one whole in DIR (NUMERO_VERSION naming
// the new one only once it is in); the next apply finishes the work, and a rollback then brings 1.0 back.
TEST_P(HostApplyKilled, LeavesAWholeTreeAndTheNextApplyFinishes) {
  const std::string signal = dir.sub("held");
  // The preloaded library holds the host at the chosen rename and creates the signal file there.
  // AddressSanitizer normally refuses to start when another library is loaded ahead of its
  // runtime, hence the option that turns this check off.
  HostProcess held(runDir, {"apply", "--to", "app"}, "",
                   {{"LD_PRELOAD", ONDRAVEL_HOLD_POINT},
                    {"HOLD_RENAME_TO", GetParam().heldRename},
                    {"HOLD_SIGNAL", signal},
                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return fileExists(signal); }))
      << "the host never reached " << GetParam().heldRename;
  ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
  // SIGKILL is 9, so the status is 137; any other value would mean that the host ended by itself
  // before the kill.
  EXPECT_EQ(held.wait().status, 128 + SIGKILL);

  const Listing now = listing(app());
  EXPECT_TRUE(now == oldTree || now == newTree);
  // The check goes one way only: a new tree with the ini still at 1.0 is accepted, since a kill
  // may fall between the swap and the write of the version.
  if (installedVersion() == "2.0") {
    EXPECT_EQ(now, newTree);
  }
  // Expected at all three points, including the one held at a rename onto this very name, so a
  // journal has to exist before that rename.
  EXPECT_TRUE(fileExists(app() + ".ondravel-journal"));

  // Run without the preloaded library, so nothing holds this apply and it can go through to the
  // end.
  HostResult result = runHost(runDir, {"apply", "--to", "app"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(listing(app()), newTree);
  EXPECT_EQ(listing(app() + ".ondravel-previous"), oldTree);
  EXPECT_EQ(installedVersion(), "2.0");
  EXPECT_FALSE(fileExists(app() + ".ondravel-journal"));
  EXPECT_FALSE(fileExists(app() + ".ondravel-new"));

  result = runHost(runDir, {"rollback", "--to", "app"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(listing(app()), oldTree);
  EXPECT_EQ(installedVersion(), "1.0");
}

// The last argument turns each point's name into the test's suffix, for example
// Steps/HostApplyKilled.LeavesAWholeTreeAndTheNextApplyFinishes/AtTheSwap.
INSTANTIATE_TEST_SUITE_P(Steps, HostApplyKilled,
                         ::testing::Values(KillPoint{"BeforeTheSwapIsJournaled", "app.ondravel-journal"},
                                           KillPoint{"AtTheSwap", "app"},
                                           KillPoint{"BeforeNumeroVersionIsWritten", "Ondravel.ini"}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

}  // namespace
