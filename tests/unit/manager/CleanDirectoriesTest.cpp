/*
 * Checks what CGestionMaj deletes and what it keeps of an earlier run before a new one starts. The
 * fixture lists five versions and leaves traces in the working directory, the target and the flag
 * file; a test then sets the close code and the current version in the state file, chooses a
 * target and calls cleanDirectories. The results are read from the files, the state and the
 * captured log. Further tests cover flushTempFile and the progress shown by downloadUntil. The
 * manager and the configuration are single instances, so they are set up for each test and
 * released after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "guard/PathGuard.h"
#include "manager/CGestionMaj.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// A local depot listing five versions after the current one, and a working directory with traces
// of an earlier run.
class CleanDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1.0 is the current version given below, so 1.1 to 1.5 are the five available, at indexes 0
    // to 4.
    writeFile(dir.sub("list.txt"), "1\n~1.0\n~1.1\n~1.2\n~1.3\n~1.4\n~1.5\n");
    manager = CGestionMaj::getInstance();
    // The values are told apart by position only: the working directory, the target and the flag
    // file come first, the depot and its list last.
    manager->initConfiguration({dir.sub("work").c_str(), dir.sub("target").c_str(), dir.sub("flag.tmp").c_str(), "", "",
                                "", "", "", "", "App", "FR", "1.0", "zip", dir.path().c_str(), "list.txt"});
    uint32_t count = 0;
    manager->getAvailableVersion(&count);
    // The decisions compare positions in this list, so a wrong count would make the later checks
    // meaningless.
    ASSERT_EQ(count, 5u);
    writeFile(dir.sub("work/inter1_2.zip"), "part of a package");
    writeFile(dir.sub("work/inter1.tmp"), "a part");
    writeFile(dir.sub("target/staged.txt"), "staged");
    testsupport::run("mkdir -p " + dir.sub("work/MajDecomp/sub") + " && touch " + dir.sub("work/MajDecomp/sub/x"));
    writeFile(dir.sub("flag.tmp"), "1.1|/target\n");
  }
  // Without this the next test would get the same instances, still holding the paths of a deleted
  // directory.
  void TearDown() override {
    CInterConfiguration::releaseInstance();
    CGestionMaj::releaseInstance();
  }
  // The file in progress is always given the same value, so that its disappearance shows that the
  // state was purged along with the files.
  void writeState(const std::string& fermeture, const std::string& current) {
    CInterConfiguration* configuration = CInterConfiguration::getInstance();
    EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, fermeture));
    EXPECT_TRUE(configuration->writeDataToDatFile(kCurrentVersion, current));
    EXPECT_TRUE(configuration->writeDataToDatFile(kFichierEnCours, "pkg/part3.bin"));
  }
  // The result of the read is dropped, so an empty string does not tell an absent key from an
  // empty value; isInDatFile is used where that matters.
  std::string state(int32_t key) {
    std::string value;
    CInterConfiguration::getInstance()->readDataToDatFile(key, value, 512);
    return value;
  }
  testsupport::TempDir dir;
  CGestionMaj* manager = nullptr;
};

struct DecisionCase {
  const char* fermeture;
  const char* current;
  // Whether the first zone goes: the inter files together with the current version and the file in
  // progress.
  bool purged;
  bool warned;
  const char* said = nullptr;  // an info line the decision writes
};

class CleanDirectoriesDecision : public CleanDirectories, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(CleanDirectoriesDecision, TheCloseCodeDecidesWhetherTheFirstZoneIsKept) {
  const DecisionCase& c = GetParam();
  writeState(c.fermeture, c.current);
  ASSERT_TRUE(manager->findTarget("1.4"));  // index 3
  // Begins after the preparation, so only the lines of the clean-up are judged.
  testsupport::LogCapture capture;
  EXPECT_EQ(manager->cleanDirectories(), Outcome::success());
  // The flag file, the content of the target and MajDecomp go in every row; the target directory
  // itself stays. Only the first zone depends on the close code.
  EXPECT_FALSE(fileExists(dir.sub("flag.tmp")));
  EXPECT_FALSE(fileExists(dir.sub("target/staged.txt")));
  EXPECT_TRUE(fileExists(dir.sub("target")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
  EXPECT_EQ(fileExists(dir.sub("work/inter1_2.zip")), !c.purged);
  EXPECT_EQ(fileExists(dir.sub("work/inter1.tmp")), !c.purged);
  // The state file and MajListe lie in the same working directory as the purged parts and must
  // survive the purge.
  EXPECT_TRUE(fileExists(dir.sub("work/Kestrand.dat")));
  EXPECT_TRUE(fileExists(dir.sub("work/MajListe")));
  // Emptied even when the zone is kept: the code has served its purpose once the decision is made.
  EXPECT_EQ(state(kFermeture), "");
  EXPECT_EQ(state(kCurrentVersion), c.purged ? "" : c.current);
  EXPECT_EQ(state(kFichierEnCours), c.purged ? "" : "pkg/part3.bin");
  EXPECT_EQ(capture.contains("Le fichier code de fermeture inconnu", "WARN"), c.warned);
  if (c.said) {
    EXPECT_TRUE(capture.contains(c.said, "INFO")) << c.said;
  }
}

// The target 1.4 has index 3. With a code that allows resuming, 1.2 (index 1) and 1.4 itself are
// kept, while 1.5 (index 4) lies beyond the target and is purged, as are an empty version and one
// not in the list. FIN_OK purges even with a version that would fit. An empty code that is present
// counts as unknown and is warned about.
INSTANTIATE_TEST_SUITE_P(Table, CleanDirectoriesDecision,
                         ::testing::Values(DecisionCase{"PARTIELLE", "1.2", false, false},
                                           DecisionCase{"REPRISE_POSSIBLE", "1.4", false, false},
                                           DecisionCase{"PARTIELLE", "1.5", true, false},  // after the target
                                           DecisionCase{"PARTIELLE", "", true, false},
                                           DecisionCase{"REPRISE_POSSIBLE", "9.9", true, false},
                                           DecisionCase{"FIN_OK", "1.2", true, false},
                                           DecisionCase{"", "1.2", true, true},
                                           DecisionCase{"REPRISE_IMPOSSIBLE", "1.2", true, false,
                                                        "Code de fermeture REPRISE_IMPOSSIBLE : pas de reprise"}));

// A working directory that no run has used yet has no close code at all: purged, without the
// warning of a close code that is there and unknown.
TEST_F(CleanDirectories, AWorkingDirectoryWithoutCloseCodeIsPurgedWithoutAWarning) {
  ASSERT_FALSE(CInterConfiguration::getInstance()->isInDatFile(kFermeture));
  ASSERT_TRUE(manager->findTarget("1.4"));
  testsupport::LogCapture capture;
  EXPECT_EQ(manager->cleanDirectories(), Outcome::success());
  EXPECT_FALSE(fileExists(dir.sub("work/inter1_2.zip")));
  EXPECT_FALSE(capture.contains("Le fichier code de fermeture inconnu"));
  EXPECT_TRUE(capture.contains("Purge Zone 1", "INFO"));
  // The key is written although it was absent before, with an empty value.
  EXPECT_TRUE(CInterConfiguration::getInstance()->isInDatFile(kFermeture));
  EXPECT_EQ(state(kFermeture), "");
}

TEST_F(CleanDirectories, AReadOnlyFileInTheTargetIsPurged) {
  writeState("PARTIELLE", "1.5");
  manager->findTarget("1.4");
  // On POSIX systems deleting a file needs write permission on its directory, not on the file, so
  // this must not stop the purge.
  testsupport::run("chmod a-w " + dir.sub("target/staged.txt"));
  EXPECT_EQ(manager->cleanDirectories(), Outcome::success());
  EXPECT_FALSE(fileExists(dir.sub("target/staged.txt")));
  EXPECT_TRUE(fileExists(dir.sub("target")));
}

// A file of the target that cannot be deleted (the confinement to the working directory refuses it,
// as a file of another owner or on a read-only mount would be refused) stops the clean-up.
TEST_F(CleanDirectories, AFileThatCannotBeDeletedInTheTargetStopsTheCleanUp) {
  writeState("PARTIELLE", "1.5");
  manager->findTarget("1.4");
  // The flag file lies outside the working directory too and its deletion would be refused first;
  // removing it beforehand lets the clean-up get as far as the target.
  ASSERT_EQ(std::remove(dir.sub("flag.tmp").c_str()), 0);
  testsupport::LogCapture capture;
  {
    // Held in a block so that the confinement ends before the fixture removes its own directory.
    pathguard::Confinement confinement(dir.sub("work"));
    EXPECT_EQ(manager->cleanDirectories(), Outcome::failure(code::kZonesNotPrepared));
    EXPECT_EQ(pathguard::refused(), std::vector<std::string>{std::filesystem::canonical(dir.sub("target/staged.txt"))});
  }
  EXPECT_TRUE(capture.contains("Erreur cleanDirectories() -> purge MajDist", "ERROR"));
  // The target is purged before MajDecomp and the first zone, so a failure there leaves both
  // untouched. The close code is unchanged as well, and a later run can still decide from it.
  EXPECT_TRUE(fileExists(dir.sub("work/MajDecomp/sub/x")));
  EXPECT_TRUE(fileExists(dir.sub("work/inter1_2.zip")));
  EXPECT_EQ(state(kFermeture), "PARTIELLE");
}

TEST_F(CleanDirectories, FlushRecordsACleanEnd) {
  writeFile(dir.sub("work/inter0.tmp"), "answer");
  // Gives the current version and the file in progress a value, so that the empty lines expected
  // below show a real change.
  writeState("", "1.2");
  EXPECT_TRUE(manager->flushTempFile());
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
  const std::string content = readFile(dir.sub("work/Kestrand.dat"));
  for (const char* line :
       {"FICHIER_EN_COURS=\n", "VERSION_CIBLE=\n", "CURRENT_VERSION=\n", "LISTE_VERSION=\n", "FERMETURE=FIN_OK\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line << " in " << content;
}

// A run that processes no version shows none in progress, whether its target is missing or its
// zones could not be prepared; before any run the first version is the current one.
TEST_F(CleanDirectories, ARunThatProcessesNoVersionShowsNoneInProgress) {
  struct Progress {
    // 99 is a value none of the checks expects, so an output that getAvanceMaj left unwritten
    // would be noticed.
    uint32_t target = 99, current = 99, total = 99, done = 99;
  };
  const auto progress = [this] {
    Progress p;
    manager->getAvanceMaj(&p.target, &p.current, &p.total, &p.done);
    return p;
  };
  EXPECT_EQ(progress().current, 1u);
  CErreur* erreur = CErreur::getInstance();
  // The error record is shared and keeps its last code, so it is reset before each run that is
  // judged by it.
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  manager->downloadUntil("9.9");
  EXPECT_EQ(erreur->getPrimaryCode(), code::kTargetNotListed);
  Progress after = progress();
  EXPECT_EQ(after.target, 0u);
  EXPECT_EQ(after.current, 0u);
  EXPECT_EQ(after.total, 0u);
  EXPECT_EQ(after.done, 0u);

  // The flag file cannot be deleted when a directory stands in its place: the clean-up fails first.
  std::remove(dir.sub("flag.tmp").c_str());
  testsupport::run("mkdir " + dir.sub("flag.tmp"));
  // Gives the first version a maximum other than 0, so that the total of 0 below cannot come
  // merely from a version that has none.
  manager->getVersionProc()->getInfosVersion(0)->setProgressMax(7);
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  testsupport::LogCapture capture;
  manager->downloadUntil("1.4");
  EXPECT_TRUE(capture.contains("Erreur cleanDirectories() -> Majdist.tmp non détruit", "ERROR"));
  EXPECT_EQ(erreur->getPrimaryCode(), code::kZonesNotPrepared);
  after = progress();
  // Counted from 1: 1.4 at index 3 shows as 4, which leaves 0 to mean none. The target was found
  // here, unlike in the first run, but no version was begun.
  EXPECT_EQ(after.target, 4u);
  EXPECT_EQ(after.current, 0u);
  EXPECT_EQ(after.total, 0u);
  EXPECT_EQ(after.done, 0u);
  EXPECT_EQ(manager->getInTransfert(), 0);
  // The flag file is dealt with before the target, so its failure leaves the staged file in place.
  EXPECT_TRUE(fileExists(dir.sub("target/staged.txt")));
}

}  // namespace
