#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "hostkit/CPassword.h"
#include "manager/CGestionMaj.h"
#include "platform/Module.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TinyFileSystem.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

// Works from a directory of its own, since the ini file is read from the current directory.
class Initialisation : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    previous = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  // The next test gets a fresh configuration and a manager whose zonesPrepared() is false again.
  // gtest runs TearDown() before it destroys dir, so the current directory is left in time.
  void TearDown() override {
    CInterConfiguration::releaseInstance();
    CGestionMaj::releaseInstance();
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
  // LOCAL_DIR selects the local mode. extra follows directly after the [Communication] keys, so
  // keys it lists before its first section header still belong to [Communication], as PING_HOST
  // does further down.
  void writeIni(const std::string& extra) {
    writeFile(
        dir.sub("Ondravel.ini"),
        "[Config]\nEXTRACT=" + dir.sub("work") + "\nCIBLE=" + dir.sub("target") +
            "\nFLAG_FILE=flag.tmp\nEXTRACT_MODE=ZIP\nLOCAL_DIR=" + dir.path() +
            "\nLOCAL_FILENAME=list.txt\n[Communication]\nNOM_APPLICATION=App\nLANGUE=FR\nNUMERO_VERSION=\"2.0\"\n" +
            extra);
  }
  TempDir dir;
  std::string previous;
};

TEST_F(Initialisation, ReadsTheIniFileAndPreparesTheZones) {
  // No SCRAMBLE_KEY is given here, yet the password encoded with key "7" is read back in clear:
  // "7" serves when the ini file names no key.
  writeIni("[Proxy]\nPROXY=127.0.0.1:3128\nUSER_PROXY=me\nPSWD_PROXY=" + CPassword("7").encodePassword("pa ss") +
           "\n[Test]\nHTTP_BUFFER_SIZE=65536\n");
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
  CGestionMaj::getInstance()->initConfigurationIni();
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultSuccess);
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), code::kOk);  // local mode: no request, no failure
  // The mode is put in lower case (ZIP becomes zip), and the next line shows that the quotes
  // around 2.0 are dropped.
  EXPECT_STREQ(configuration->getExtractMode(), "zip");
  EXPECT_STREQ(configuration->getVersion(), "2.0");
  EXPECT_STREQ(configuration->getPswdProxy(), "pa ss");
  // Derived from the application name App: each character code modulo 36 becomes a base-36 digit,
  // 0-9 then A-Z. So 29 gives T, 4 gives 4, and the second p gives 4 again.
  EXPECT_STREQ(configuration->getPswdApp(), "T44");  // A 65 % 36 = 29, p 112 % 36 = 4
  EXPECT_EQ(CGestionMaj::getInstance()->getHttpBufferSize(), 65536);
  EXPECT_EQ(configuration->getHttpBufferSize(), 65536);
  EXPECT_EQ(configuration->getZipFile("5_1_0"), dir.sub("work/inter5_1_0.zip"));
  EXPECT_EQ(std::string(configuration->getPathUpdateLocal()), dir.path() + "/");
  EXPECT_TRUE(testsupport::fileExists(dir.sub("work/MajListe")));
  EXPECT_TRUE(testsupport::fileExists(dir.sub("target")));
  EXPECT_EQ(configuration->getPingHost(), "www.google.com");
  EXPECT_EQ(configuration->getTORecv(), 120000u);
  EXPECT_EQ(configuration->getTORecvDef(), 15000u);
  EXPECT_TRUE(configuration->getConsoleTrace());
}

TEST_F(Initialisation, OurOwnSettingsComeFromTheIniFileForBothInitialisations) {
  writeIni(
      "PING_HOST=127.0.0.1:9\n[Config]\nSCRAMBLE_KEY=Z\nSEVENZIP_LIBRARY=/opt/7z.so\nFILE_MANAGER=/opt/fm.so\n"
      "CONSOLE_TRACE=0\n"
      "[Test]\nRECV_TIMEOUT_MS=500\nRECV_TIMEOUT_DEFAULT_MS=200\nHTTP_BUFFER_SIZE=-4\n");
  const std::string scrambled = CPassword("Z").encodePassword("secret");
  // The null in the place of the extract mode becomes DONOTHING, and the empty local directory
  // selects the internet mode. The password decodes with the key Z from the ini file.
  CGestionMaj::getInstance()->initConfiguration({dir.sub("w").c_str(), dir.sub("t").c_str(), "", "", "",
                                                 scrambled.c_str(), "", "", "", "App", "FR", "1", nullptr, "", ""});
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  EXPECT_STREQ(configuration->getPswdProxy(), "secret");
  EXPECT_EQ(configuration->getPingHost(), "127.0.0.1:9");
  EXPECT_EQ(configuration->getSevenZipLibrary(), "/opt/7z.so");
  EXPECT_FALSE(configuration->getConsoleTrace());
  EXPECT_STREQ(configuration->getFileManagerPath(), "/opt/fm.so");
  EXPECT_EQ(configuration->getTORecv(), 500u);
  EXPECT_EQ(configuration->getTORecvDef(), 200u);
  EXPECT_EQ(configuration->getHttpBufferSize(), 3000);  // a nonsensical size falls back to the default
  EXPECT_STREQ(configuration->getExtractMode(), "DONOTHING");
  EXPECT_TRUE(configuration->isInternet());
}

// The way to turn the reachability probe off: the key present with no value, not the default.
TEST_F(Initialisation, AnEmptyPingHostStaysEmpty) {
  writeIni("PING_HOST=\n");
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CInterConfiguration::getInstance()->getPingHost(), "");
}

// With no [Proxy] section the two getters differ: the password is a null pointer, the user an
// empty string. Code that uses the password has to test for null first.
TEST_F(Initialisation, AnEmptyProxyPasswordStaysAbsent) {
  writeIni("");
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CInterConfiguration::getInstance()->getPswdProxy(), nullptr);
  EXPECT_STREQ(CInterConfiguration::getInstance()->getUserProxy(), "");
}

// A saved version is read from a file name: inter5_1_0.zip loses the prefix inter and the
// extension .zip, and 5_1_0 becomes 5.1.0. The others lack a version, the prefix or the exact
// lower-case extension of the mode.
TEST_F(Initialisation, StoredPackagesOfTheModeAreSavedVersions) {
  writeIni("");
  testsupport::run("mkdir -p " + dir.sub("work/MajListe"));
  for (const char* name :
       {"inter5_1_0.zip", "inter.zip", "inter5_1_0.rar", "5_1_0.zip", "inter6_0.ZIP", "inter7_0.zip.part"})
    writeFile(dir.sub(std::string("work/MajListe/") + name), "x");
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CInterConfiguration::getInstance()->getSavedVersions(), std::vector<std::string>{"5.1.0"});
}

// A regular file stands where a directory is needed, so file/target cannot be created. The closing
// log line of initProcedures and the filled CIBLE path show that the initialisation still ran on.
TEST_F(Initialisation, AZoneThatCannotBeCreatedGivesMinus1000AndTheRestStillRuns) {
  writeFile(dir.sub("file"), "x");
  testsupport::LogCapture capture;
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
  CGestionMaj::getInstance()->initConfiguration({dir.sub("work").c_str(), dir.sub("file/target").c_str(), "", "", "",
                                                 "", "", "", "", "App", "FR", "1", "zip", dir.path().c_str(), "l.txt"});
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultInitialisationFailed);
  EXPECT_TRUE(capture.contains("Erreur setDirectories(), création Zone4", "ERROR"));
  EXPECT_TRUE(capture.contains("]: Erreur setDirectories"));
  EXPECT_TRUE(capture.contains("<-- CIntroProc::initProcedures"));
  EXPECT_NE(CInterConfiguration::getInstance()->getCibleFullPath(), nullptr);
}

// The line of a working directory that cannot be created names it and says why, the reason of the
// first level that could not be made rather than its missing children's.
TEST_F(Initialisation, AWorkingDirectoryThatCannotBeCreatedIsNamedWithTheSystemsReason) {
  writeFile(dir.sub("file"), "x");
  testsupport::TinyFileSystem readOnly(dir.sub("ro"), 1);
  struct Case {
    const char* name;
    std::string extract;
    const char* reason;
  };
  std::vector<Case> cases = {{"below a file", dir.sub("file/work"), "3 : Not a directory (errno 20)"}};
  if (readOnly.mounted() && testsupport::run("mount -o remount,ro '" + dir.sub("ro") + "'") == 0)
    cases.push_back({"on a read-only file system", dir.sub("ro/a/b/work"), "5 : Read-only file system (errno 30)"});
  for (const Case& c : cases) {
    testsupport::LogCapture capture;
    CErreur::getInstance()->setResultCode(code::kResultSuccess);
    CGestionMaj::getInstance()->initConfiguration({c.extract.c_str(), dir.sub("target").c_str(), "", "", "", "", "", "",
                                                   "", "App", "FR", "1", "zip", dir.path().c_str(), "l.txt"});
    EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultInitialisationFailed) << c.name;
    EXPECT_TRUE(capture.contains("Erreur setDirectories(), création Zone1 '" + c.extract + "' : " + c.reason, "ERROR"))
        << c.name;
  }
}

// Without Ondravel.ini every value is empty: the first line names the missing file, before the
// refusal of the empty zones.
TEST_F(Initialisation, AMissingIniFileIsNamedBeforeTheEmptyZones) {
  testsupport::LogCapture capture;
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultInitialisationFailed);
  const long missing = capture.indexOf("Erreur initConfigurationIni(), fichier de configuration introuvable : '" +
                                       dir.sub("Ondravel.ini") + "'");
  ASSERT_GE(missing, 0);
  EXPECT_TRUE(capture.contains("fichier de configuration introuvable", "ERROR"));
  EXPECT_LT(missing, capture.indexOf("CIBLE est vide"));

  writeIni("");
  capture.clear();
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_FALSE(capture.contains("fichier de configuration introuvable"));
}

// Settings of initOndravel with the given zones and a local depot in the test's directory.
CGestionMaj::Settings zoneSettings(const std::string& extract, const std::string& cible, const std::string& depot) {
  // Filled from c_str() pointers, so the arguments must outlive the call that takes the result.
  // Temporaries written inside that call do, as they last to the end of the full expression.
  return {extract.c_str(), cible.c_str(), "", "", "", "", "", "", "", "App", "FR", "1", "zip", depot.c_str(), "l.txt"};
}

TEST_F(Initialisation, RefusedZonesAreNamedInTheLogAndNothingIsCreated) {
  // With the working directory under dir, the target .. would hold it, and the refusal could name
  // that reason instead of the current directory.
  TempDir elsewhere;  // a working directory outside the current one, and its parent
  std::filesystem::create_directory(dir.sub("run"));
  ASSERT_EQ(chdir(dir.sub("run").c_str()), 0);
  struct Case {
    const char* name;
    std::string extract, cible;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"an empty target", dir.sub("work"), "", "CIBLE est vide"},
      {"an empty working directory", "", dir.sub("target"), "EXTRACT est vide"},
      {"the target as working directory", dir.sub("work"), dir.sub("work"), "le même répertoire"},
      {"a target above the working directory", dir.sub("zones/work"), dir.sub("zones"), "contient EXTRACT"},
      {"the current directory", elsewhere.sub("work"), ".", "le répertoire courant"},
      {"a parent of the current directory", elsewhere.sub("work"), "..", "le répertoire courant"},
      {"a parent of the program's directory", elsewhere.sub("work"),
       std::filesystem::path(platform::executablePath()).parent_path().parent_path().string(), "du composant"},
  };
  for (const Case& c : cases) {
    testsupport::LogCapture capture;
    // The result code outlives a case, so without the reset a failure of the one before would pass
    // for this one's.
    CErreur::getInstance()->setResultCode(code::kResultSuccess);
    CGestionMaj::getInstance()->initConfiguration(zoneSettings(c.extract, c.cible, dir.path()));
    EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultInitialisationFailed) << c.name;
    EXPECT_FALSE(CGestionMaj::getInstance()->zonesPrepared()) << c.name;
    EXPECT_TRUE(capture.contains("Erreur setDirectories(), zones refusées : ", "ERROR")) << c.name;
    EXPECT_TRUE(capture.contains(c.reason, "ERROR")) << c.name;
    EXPECT_TRUE(capture.contains("]: Erreur setDirectories")) << c.name;
    // A refusal comes before the creation of either zone: with an empty target, even the
    // acceptable work directory is not made.
    for (const char* created : {"work", "target", "zones"})
      EXPECT_FALSE(testsupport::fileExists(dir.sub(created))) << c.name;
    EXPECT_FALSE(testsupport::fileExists(elsewhere.sub("work"))) << c.name;
  }
}

// LOCAL_DIR's default names the server, not a directory: zones that a relative path of that word
// would resolve to are no local source.
TEST_F(Initialisation, TheServerAsSourceIsNoDirectoryToKeep) {
  const std::string depot = "INTERNET";
  const struct {
    const char* name;
    std::string extract, cible;
  } cases[] = {
      {"a working directory of that name", "INTERNET", dir.sub("target")},
      {"a target of that name", dir.sub("work"), "./INTERNET"},
  };
  for (const auto& c : cases) {
    testsupport::LogCapture capture;
    CErreur::getInstance()->setResultCode(code::kResultSuccess);
    CGestionMaj::getInstance()->initConfiguration(zoneSettings(c.extract, c.cible, depot));
    EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultSuccess) << c.name;
    EXPECT_TRUE(CGestionMaj::getInstance()->zonesPrepared()) << c.name;
    EXPECT_FALSE(capture.contains("LOCAL_DIR")) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.sub("INTERNET"))) << c.name;
    CGestionMaj::releaseInstance();  // the lock of the working directory goes with the manager
    std::filesystem::remove_all(dir.sub("INTERNET"));
  }
}

// zonesPrepared() follows the latest run in both directions on the same manager. It turns false
// for a refused pair as well as for a zone that cannot be created.
TEST_F(Initialisation, OnlyTheLastInitialisationDecidesWhetherTheZonesArePrepared) {
  CGestionMaj* manager = CGestionMaj::getInstance();
  EXPECT_FALSE(manager->zonesPrepared());
  manager->initConfiguration(zoneSettings(dir.sub("work"), dir.sub("target"), dir.path()));
  EXPECT_TRUE(manager->zonesPrepared());
  manager->initConfiguration(zoneSettings(dir.sub("work"), "", dir.path()));
  EXPECT_FALSE(manager->zonesPrepared());
  manager->initConfiguration(zoneSettings(dir.sub("work"), dir.sub("target"), dir.path()));
  EXPECT_TRUE(manager->zonesPrepared());
  writeFile(dir.sub("file"), "x");
  manager->initConfiguration(zoneSettings(dir.sub("work"), dir.sub("file/target"), dir.path()));
  EXPECT_FALSE(manager->zonesPrepared());  // a zone that cannot be created
}

TEST_F(Initialisation, ANewWorkingDirectoryBringsItsOwnStateFile) {
  CGestionMaj* manager = CGestionMaj::getInstance();
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  manager->initConfiguration(zoneSettings(dir.sub("one"), dir.sub("target"), dir.path()));
  EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, "PARTIELLE"));
  std::filesystem::create_directory(dir.sub("two"));
  writeFile(dir.sub("two/Kestrand.dat"), "[TELECHARGEMENT]\nCURRENT_VERSION=2.0\n");
  manager->initConfiguration(zoneSettings(dir.sub("two"), dir.sub("target"), dir.path()));
  std::string value;
  configuration->readDataToDatFile(kCurrentVersion, value, 512);
  EXPECT_EQ(value, "2.0");
  configuration->readDataToDatFile(kFermeture, value, 512);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(configuration->writeDataToDatFile(kVersionCible, "3.0"));
  const std::string two = testsupport::readFile(dir.sub("two/Kestrand.dat"));
  EXPECT_NE(two.find("CURRENT_VERSION=2.0\n"), std::string::npos) << two;
  EXPECT_NE(two.find("VERSION_CIBLE=3.0\n"), std::string::npos) << two;
  EXPECT_EQ(testsupport::readFile(dir.sub("one/Kestrand.dat")), "[TELECHARGEMENT]\nFERMETURE=PARTIELLE\n");
}

}  // namespace
