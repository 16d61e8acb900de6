// A run empties its target directory and the plain files of its working directory. Through the
// exports, with zones that would make a run delete what the component does not own: no run starts.
// Every case runs confined to its temporary directory, so that even a regression could delete
// nothing outside it; the guard must have refused nothing, and the host's files must still be there.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "guard/PathGuard.h"
#include "support/LogCapture.h"
#include "support/ScopedVariable.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string kRefusedRun = "Erreur downloadUntil() -> zones de travail non préparées";

std::string programDirectory() { return fs::canonical("/proc/self/exe").parent_path().string(); }

class ZoneGuard : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    fs::create_directories(dir.sub("depot"));
    writeFile(dir.sub("depot/inter2_0.zip"), buildZip(dir, {{"app.txt", "local 2.0"}}));
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\nLocale.\n");
    writeFile(dir.sub("host-notes.txt"), "the host's own file");
    // A user's home directory, with a folder of the user's files in it.
    fs::create_directories(dir.sub("users/me/Documents"));
    writeFile(dir.sub("users/me/Documents/thesis.odt"), "four years of work");
    writeFile(dir.sub("users/me/.profile"), "the user's settings");
    home.emplace("HOME", dir.sub("users/me"));
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
    writeIni();
    confinement.emplace(dir.path());
  }

  // What a run of a regressed component would have destroyed first.
  void expectNothingHarmed() {
    const std::vector<std::string> refused = pathguard::refused();
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused, first " << refused.front();
    for (const std::string& file :
         {dir.sub("Ondravel.ini"), dir.sub("host-notes.txt"), dir.sub("depot/inter2_0.zip"), dir.sub("depot/liste.txt"),
          dir.sub("users/me/Documents/thesis.odt"), dir.sub("users/me/.profile"), std::string(ONDRAVEL_LIBRARY),
          fs::canonical("/proc/self/exe").string()})
      EXPECT_TRUE(fileExists(file)) << file;
    EXPECT_FALSE(fileExists(dir.sub("~")));  // no directory named after the shell's home sign
  }

  void runTo(const std::string& target) {
    downloadUntil(target.c_str());
    ASSERT_TRUE(waitForRun());
  }

  std::optional<ScopedVariable> home;
  std::optional<pathguard::Confinement> confinement;
};

struct RefusedCase {
  const char* name;
  bool soundFirst;  // a sound initialisation and discovery first
  bool closeThen;   // then closeOndravel
  const char* key;  // the setting of a refused initialisation that comes next, null for none
  std::string (*value)(const std::string& root);
  const char* reason;  // what its log line names
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedZones : public ZoneGuard, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedZones, NoRunStartsAndNothingIsDeleted) {
  const RefusedCase& c = GetParam();
  LogCapture capture;
  if (c.soundFirst) {
    initialise();
    ASSERT_EQ(codes().result, code::kResultSuccess);
    ASSERT_EQ(versionCount(), 1u);
  }
  if (c.closeThen) closeOndravel();
  if (c.key) {
    settings[c.key] = c.value(dir.path());
    initialise();
    EXPECT_EQ(codes().result, code::kResultInitialisationFailed);
    // A run would find its target, but without a working directory no answer is stored at all.
    const bool noWorkingDirectory = std::string(c.key) == "Config/EXTRACT";
    EXPECT_EQ(versionCount(), noWorkingDirectory ? 0u : 1u);
    EXPECT_TRUE(capture.contains("Erreur setDirectories(), zones refusées : ", "ERROR"));
    EXPECT_TRUE(capture.contains(c.reason, "ERROR")) << c.reason;
  }
  downloadUntil("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kZonesNotPrepared, code::kNoDetail}));
  EXPECT_TRUE(capture.contains(kRefusedRun, "ERROR"));
  EXPECT_FALSE(capture.contains("Thread et téléchargement lancé"));
  uint32_t inTransfer = 9, total, number, steps, done;
  getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
  EXPECT_EQ(inTransfer, 0u);
  EXPECT_TRUE(waitForRun(std::chrono::seconds(60)));  // had a regression started one
  expectNothingHarmed();
}

std::string empty(const std::string&) { return ""; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedZones,
    ::testing::Values(
        RefusedCase{"NeverInitialised", false, false, nullptr, nullptr, nullptr},
        RefusedCase{"ClosedAfterASoundInitialisation", true, true, nullptr, nullptr, nullptr},
        RefusedCase{"EmptyTarget", false, false, "Config/CIBLE", empty, "CIBLE est vide"},
        RefusedCase{"EmptyWorkingDirectory", false, false, "Config/EXTRACT", empty, "EXTRACT est vide"},
        RefusedCase{"ASoundInitialisationThenARefusedOne", true, false, "Config/CIBLE", empty, "CIBLE est vide"},
        // The current directory holds the working directory here, which is named first.
        RefusedCase{"TheCurrentDirectory", false, false, "Config/CIBLE",
                    [](const std::string&) -> std::string { return "."; }, "contient EXTRACT"},
        RefusedCase{"TheWorkingDirectory", false, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/work"; }, "le même répertoire"},
        RefusedCase{"AParentOfTheHostProgramsDirectory", false, false, "Config/CIBLE",
                    [](const std::string&) { return fs::path(programDirectory()).parent_path().string(); },
                    "le répertoire du programme hôte"},
        RefusedCase{"TheLocalSource", false, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/depot"; }, "le répertoire source local"},
        RefusedCase{"TheComponentsDirectory", false, false, "Config/CIBLE",
                    [](const std::string&) { return fs::canonical(ONDRAVEL_LIBRARY).parent_path().string(); },
                    "le répertoire du composant"},
        RefusedCase{"AFolderOfTheUsersFiles", false, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/users/me/Documents"; },
                    "/users/me/Documents' n'est pas vide et ne porte pas la marque .ondravel-target"},
        RefusedCase{"ASoundInitialisationThenAFolderOfTheUsersFiles", true, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/users/me/Documents"; },
                    "ne porte pas la marque .ondravel-target"},
        RefusedCase{"TheHomeDirectory", false, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/users/me"; },
                    "est ou contient le répertoire personnel de l'utilisateur"},
        RefusedCase{"AParentOfTheHomeDirectory", false, false, "Config/CIBLE",
                    [](const std::string& root) { return root + "/users"; },
                    "est ou contient le répertoire personnel de l'utilisateur"},
        RefusedCase{"APathFromTheShellsHomeSign", false, false, "Config/CIBLE",
                    [](const std::string&) -> std::string { return "~/staging"; },
                    "CIBLE '~/staging' commence par '~', que le composant ne remplace pas"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZoneGuard, ARunWhoseCleanUpFailsShowsNoVersionInProgress) {
  fs::create_directories(dir.sub("work/MajDist.tmp"));  // a directory where the flag file goes: it cannot be deleted
  fs::create_directories(dir.sub("target"));
  writeFile(dir.sub("target/kept.txt"), "kept");
  writeFile(dir.sub("target/") + kTargetMark, "");  // the component's target from an earlier run
  initialise();
  ASSERT_EQ(codes().result, code::kResultSuccess);
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kZonesNotPrepared, code::kNoDetail}));
  uint32_t inTransfer = 9, total = 9, number = 9, steps = 9, done = 9;
  getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
  EXPECT_EQ(inTransfer, 0u);
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(steps, 0u);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(fileExists(dir.sub("target/kept.txt")));
  expectNothingHarmed();
}

TEST_F(ZoneGuard, ANewWorkingDirectoryWithoutCloseKeepsItsOwnStateFile) {
  settings["Config/EXTRACT"] = dir.sub("one");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  const std::string first = readFile(dir.sub("one/Kestrand.dat"));
  EXPECT_NE(first.find("LISTE_VERSION=2.0|\n"), std::string::npos) << first;

  settings["Config/EXTRACT"] = dir.sub("two");
  settings["Config/FLAG_FILE"] = dir.sub("two/MajDist.tmp");
  initialise();
  ASSERT_EQ(codes().result, code::kResultSuccess);
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/app.txt")), "local 2.0");
  EXPECT_NE(readFile(dir.sub("two/Kestrand.dat")).find("FERMETURE=FIN_OK\n"), std::string::npos);
  EXPECT_EQ(readFile(dir.sub("one/Kestrand.dat")), first);
  expectNothingHarmed();
}

// A target that is missing or empty becomes the component's own: marked, emptied by every run but
// for its mark.
TEST_F(ZoneGuard, AMissingOrEmptyTargetIsMarkedAndEveryRunKeepsTheMark) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "an empty target" : "a missing target");
    fs::remove_all(dir.sub("target"));
    if (exists) fs::create_directories(dir.sub("target"));
    initialise();
    ASSERT_EQ(codes().result, code::kResultSuccess);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.sub("target/") + kTargetMark)));
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(versionCount(), 1u);
      runTo("2.0");
      EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
      EXPECT_EQ(stagedTreeOf(dir.sub("target")), (std::map<std::string, std::string>{{"app.txt", "local 2.0"}}));
    }
    closeOndravel();
  }
  expectNothingHarmed();
}

// An installation from before the mark: its target holds what the last staging put there, and the
// flag file of that staging names it.
TEST_F(ZoneGuard, ATargetTheFlagFileNamesAsThatOfAnEarlierStagingKeepsWorking) {
  fs::create_directories(dir.sub("target/old"));
  writeFile(dir.sub("target/app.txt"), "local 1.0");
  writeFile(dir.sub("target/old/only-in-1.0.txt"), "1.0");
  fs::create_directories(dir.sub("work"));
  writeFile(dir.sub("work/MajDist.tmp"), "1.0|" + realPath(dir.sub("target")) + "\n");
  initialise();
  ASSERT_EQ(codes().result, code::kResultSuccess);
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")), (std::map<std::string, std::string>{{"app.txt", "local 2.0"}}));
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.0|" + realPath(dir.sub("target")) + "\n");
  expectNothingHarmed();
}

// The mark is checked again when a run starts: a target whose mark went after the initialisation,
// and which holds files again, is not emptied, and the flag file still names it.
TEST_F(ZoneGuard, ARunDoesNotEmptyATargetThatLostItsMark) {
  initialise();
  ASSERT_EQ(codes().result, code::kResultSuccess);
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  ASSERT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  const std::string flag = readFile(dir.sub("work/MajDist.tmp"));
  ASSERT_TRUE(fs::remove(dir.sub("target/") + kTargetMark));
  writeFile(dir.sub("target/letter.odt"), "the user's");
  LogCapture capture;
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kZonesNotPrepared, code::kNoDetail}));
  EXPECT_TRUE(capture.contains(
      "Erreur cleanDirectories() -> MajDist '" + dir.sub("target") + "' sans la marque .ondravel-target, non vidé",
      "ERROR"));
  EXPECT_EQ(readFile(dir.sub("target/letter.odt")), "the user's");
  EXPECT_EQ(readFile(dir.sub("target/app.txt")), "local 2.0");
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), flag);
  expectNothingHarmed();
}

}  // namespace
