// What an initialisation and a run guard in the test process itself: the lock of the working
// directory follows the initialisations, and a package beyond an unpacking bound fails its
// version like any package that does not unpack, so that the next run fetches it again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ComponentFixture.h"
#include "hostkit/LockHolder.h"
#include "support/LogCapture.h"

namespace {

using namespace testsupport;

class GuardedRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    ASSERT_EQ(run("mkdir -p '" + dir.sub("depot") + "'"), 0);
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
    settings["Config/LOCAL_DIR"] = dir.sub("depot") + "/";
  }
  static int64_t holderOf(const std::string& work) { return ondravel::hostkit::lockHolder(work + "/.ondravel.lock"); }
};

TEST_F(GuardedRun, TheLockFollowsTheInitialisationsAndEndsWithClose) {
  initialise();
  EXPECT_EQ(codes().result, code::kResultSuccess);
  EXPECT_EQ(holderOf(dir.sub("work")), ::getpid());
  initialise();
  EXPECT_EQ(codes().result, code::kResultSuccess) << "a re-initialisation on the same directory keeps its lock";
  EXPECT_EQ(holderOf(dir.sub("work")), ::getpid());

  // EXTRACT changes without a closeOndravel before it, so the initialisation itself has to give up
  // the old directory's lock and take the new one.
  settings["Config/EXTRACT"] = dir.sub("other-work");
  initialise();
  EXPECT_EQ(codes().result, code::kResultSuccess);
  EXPECT_EQ(holderOf(dir.sub("work")), 0) << "the lock moved with the working directory";
  EXPECT_EQ(holderOf(dir.sub("other-work")), ::getpid());

  closeOndravel();
  EXPECT_EQ(holderOf(dir.sub("other-work")), 0);
}

TEST_F(GuardedRun, APackageBeyondMaxUnpackedMbFailsItsVersionAndIsFetchedAgainOnceAdmitted) {
  LogCapture log;
  ASSERT_EQ(run("mkdir -p '" + dir.sub("tree") + "' && head -c 2097152 /dev/zero > '" + dir.sub("tree/zeros.bin") +
                "' && cd '" + dir.sub("tree") + "' && zip -q '" + dir.sub("depot/inter2_0.zip") + "' zeros.bin"),
            0);
  settings["Config/MAX_UNPACKED_MB"] = "1";
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{1, code::kVersionFailed, 0}));
  EXPECT_EQ(log.count("au-delà de [Config] MAX_UNPACKED_MB = 1 Mo"), 1u);
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.zip"))) << "the package was deleted";
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());

  settings["Config/MAX_UNPACKED_MB"] = "2";
  closeOndravel();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  EXPECT_EQ(versionInfo(0).saved, 0u) << "not offered as stored";
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{1, 1, 0}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")),
            (std::map<std::string, std::string>{{"zeros.bin", std::string(2097152, '\0')}}));
}

// A mode that does not unpack stores the local package as it is: a link in the local source that
// leads out of it (to a file others may not read) is refused, one that stays inside is followed.
TEST_F(GuardedRun, ALocalPackageThatLeadsOutOfTheLocalSourceIsNotCopied) {
  TempDir outside;
  writeFile(outside.sub("secret"), "secret\n");
  ASSERT_EQ(run("mkdir -p '" + dir.sub("depot/real") + "'"), 0);
  writeFile(dir.sub("depot/real/package"), "inside\n");
  settings["Config/EXTRACT_MODE"] = "none";
  const std::string package = dir.sub("depot/inter2_0.none");
  const std::string stored = dir.sub("work/MajListe/inter2_0.none");
  const struct {
    const char* what;
    std::string target;
    Codes codes;
    std::string storedContent;  // empty: nothing stored
  } cases[] = {
      {"a link out of the local source", outside.sub("secret"), Codes{1, code::kVersionFailed, 0}, ""},
      {"a link inside it", "real/package", Codes{1, 1, 0}, "inside\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(package);
    std::filesystem::remove(stored);
    ASSERT_EQ(::symlink(c.target.c_str(), package.c_str()), 0);
    LogCapture log;
    initialise();
    ASSERT_EQ(versionCount(), 1u);
    downloadUntil("2.0");
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(codes(), c.codes);
    EXPECT_EQ(c.storedContent.empty() ? !fileExists(stored) : readFile(stored) == c.storedContent, true);
    EXPECT_EQ(log.count("Erreur getFileListToDownload() -> le paquet local '" + package + "' mène hors de '" +
                        dir.sub("depot") + "/' : refusé"),
              c.storedContent.empty() ? 1u : 0u);
    closeOndravel();
  }
  EXPECT_EQ(readFile(outside.sub("secret")), "secret\n");
}

}  // namespace
