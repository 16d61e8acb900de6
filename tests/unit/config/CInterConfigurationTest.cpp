#include "config/CInterConfiguration.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Gives each test its own instance of the singleton, released afterwards so that no setting or
// loaded state file reaches the next test. A test that releases it midway must assign the pointer
// again, as the old one no longer refers to a live instance.
class CInterConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override { configuration = CInterConfiguration::getInstance(); }
  void TearDown() override { CInterConfiguration::releaseInstance(); }
  CInterConfiguration* configuration = nullptr;
};

TEST_F(CInterConfigurationTest, ExtractionModeIsLowerCasedAndNamesThePackage) {
  configuration->setExtractMode("ZIP");
  configuration->setZipFilePrefix("/w/inter");
  EXPECT_STREQ(configuration->getExtractMode(), "zip");
  // The name is prefix, version and the lower-cased mode as extension: "/w/inter" + "5_1_0" +
  // ".zip".
  EXPECT_EQ(configuration->getZipFile("5_1_0"), "/w/inter5_1_0.zip");
  configuration->setExtractMode(nullptr);
  // The default for null is in capitals, while the same word passed explicitly is lower-cased like
  // any other mode; code that compares modes meets both spellings.
  EXPECT_STREQ(configuration->getExtractMode(), "DONOTHING");
  configuration->setExtractMode("DONOTHING");
  EXPECT_STREQ(configuration->getExtractMode(), "donothing");
}

TEST_F(CInterConfigurationTest, LocalSourceDirectoryGetsOneSeparator) {
  // A directory gets a separator only if it does not already end in one, and a final backslash
  // counts as one. Null and empty both turn into the word INTERNET, which is what makes isInternet
  // true.
  const struct {
    const char* given;
    const char* stored;
    bool internet;
  } cases[] = {{"/depot", "/depot/", false}, {"/depot/", "/depot/", false}, {"D:\\Depot\\", "D:\\Depot\\", false},
               {"", "INTERNET", true},       {nullptr, "INTERNET", true},   {"INTERNET", "INTERNET", true}};
  for (const auto& c : cases) {
    configuration->setPathUpdateLocal(c.given);
    EXPECT_STREQ(configuration->getPathUpdateLocal(), c.stored);
    EXPECT_EQ(configuration->isInternet(), c.internet);
  }
}

TEST_F(CInterConfigurationTest, AbsentDiffersFromEmptyAndLongValuesAreCut) {
  // Null means the value was never set; an empty string that was set comes back as an empty
  // string.
  EXPECT_EQ(configuration->getPswdProxy(), nullptr);
  configuration->setNomNotes("");
  EXPECT_STREQ(configuration->getNomNotes(), "");
  // 400 characters are cut to 255. The string passed in dies at the end of this statement, so the
  // getter's text must come from a copy.
  configuration->setUrl(std::string(400, 'u').c_str());
  EXPECT_EQ(std::string(configuration->getUrl()), std::string(255, 'u'));
}

TEST_F(CInterConfigurationTest, GettersLogTheirValueButNeverAPassword) {
  // The capture starts before the setters, so a password logged by either a setter or a getter
  // would be found.
  testsupport::LogCapture capture;
  configuration->setLangue("FR");
  configuration->setPswdNotes("s3cret");
  configuration->setPswdProxy("pr0xy");
  configuration->getLangue();
  configuration->getPswdNotes();
  configuration->getPswdProxy();
  EXPECT_TRUE(capture.contains("[CInterConfiguration::getLangue]: CInterConfiguration::getLangue : 'FR'", "INFO"));
  // The getter still leaves its line in the log; only the value must not appear in it.
  EXPECT_TRUE(capture.contains("CInterConfiguration::getPswdNotes : '"));
  EXPECT_FALSE(capture.contains("s3cret"));
  EXPECT_FALSE(capture.contains("pr0xy"));
}

TEST_F(CInterConfigurationTest, ReceiveTimeOutsTurnZeroIntoTheDefault) {
  // Zero is replaced by 15000 for both time-outs, so neither getter returns it; other values pass
  // unchanged.
  configuration->setTORecv(0);
  configuration->setTORecvDef(0);
  EXPECT_EQ(configuration->getTORecv(), 15000u);
  EXPECT_EQ(configuration->getTORecvDef(), 15000u);
  configuration->setTORecv(120000);
  EXPECT_EQ(configuration->getTORecv(), 120000u);
}

TEST_F(CInterConfigurationTest, StateKeysByNumber) {
  testsupport::TempDir dir;
  configuration->setExtract(dir.path().c_str());
  EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, "PARTIELLE"));
  EXPECT_TRUE(configuration->writeDataToDatFile(kListeVersion, "5.1.0|5.2.0|"));
  EXPECT_TRUE(configuration->writeDataToDatFile(6, "ignored"));
  EXPECT_EQ(testsupport::readFile(dir.sub("Kestrand.dat")),
            "[TELECHARGEMENT]\nLISTE_VERSION=5.1.0|5.2.0|\nFERMETURE=PARTIELLE\n");
  std::string value = "kept";
  configuration->readDataToDatFile(6, value, 512);
  EXPECT_EQ(value, "kept");
  configuration->readDataToDatFile(kFermeture, value, 512);
  EXPECT_EQ(value, "PARTIELLE");
  configuration->readDataToDatFile(kCurrentVersion, value, 512);
  EXPECT_EQ(value, "");
}

// A save the file does not take is said, with the file's name: the value stays in memory only.
TEST_F(CInterConfigurationTest, AStateFileThatCannotBeWrittenIsReportedByName) {
  testsupport::TempDir dir;
  configuration->setExtract(dir.path().c_str());
  testsupport::writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\nFERMETURE=FIN_OK\n");
  ASSERT_EQ(testsupport::run("chmod a-w '" + dir.sub("Kestrand.dat") + "'"), 0);
  testsupport::LogCapture capture;
  EXPECT_FALSE(configuration->writeDataToDatFile(kFermeture, "REPRISE_POSSIBLE"));
  EXPECT_FALSE(configuration->writeDataToDatFile({{kFichierEnCours, "pkg/a"}, {kCurrentVersion, "2.0"}}));
  EXPECT_FALSE(configuration->writePartRecord({"http://127.0.0.1:8080/updates/pkg/a", "\"1\"", 4}));
  EXPECT_EQ(capture.count("Erreur écriture du fichier d'état '" + dir.sub("Kestrand.dat") + "' (erreur 5)"), 3u);
  EXPECT_TRUE(capture.contains("Erreur écriture du fichier d'état", "ERROR"));
  EXPECT_EQ(testsupport::readFile(dir.sub("Kestrand.dat")), "[TELECHARGEMENT]\nFERMETURE=FIN_OK\n");
  std::string value;
  configuration->readDataToDatFile(kFermeture, value, 512);
  EXPECT_EQ(value, "REPRISE_POSSIBLE");
  // Nothing to write is no failure.
  EXPECT_TRUE(configuration->writeDataToDatFile(6, "ignored"));
}

// The file in progress and the fingerprint of its list reach the disk in one save.
TEST_F(CInterConfigurationTest, SeveralStateKeysAreWrittenInOneSave) {
  testsupport::TempDir dir;
  configuration->setExtract(dir.path().c_str());
  EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, "REPRISE_POSSIBLE"));
  EXPECT_TRUE(
      configuration->writeDataToDatFile({{kFichierEnCours, "pkg/a "}, {kEmpreinteListe, "3f2a"}, {7, "ignored"}}));
  EXPECT_EQ(testsupport::readFile(dir.sub("Kestrand.dat")),
            "[TELECHARGEMENT]\nEMPREINTE_LISTE=3f2a\nFICHIER_EN_COURS=\"pkg/a \"\nFERMETURE=REPRISE_POSSIBLE\n");
  CInterConfiguration::releaseInstance();
  configuration = CInterConfiguration::getInstance();
  configuration->setExtract(dir.path().c_str());
  std::string line, fingerprint;
  configuration->readDataToDatFile(kFichierEnCours, line, 1024);
  configuration->readDataToDatFile(kEmpreinteListe, fingerprint, 1024);
  EXPECT_EQ(line, "pkg/a ");
  EXPECT_EQ(fingerprint, "3f2a");
}

// An entity tag is a quoted text: it comes back with its quotes, across a new process too, and the
// numbered keys stay as they were.
TEST_F(CInterConfigurationTest, ThePartRecordKeepsItsValidatorAsTheServerGaveIt) {
  testsupport::TempDir dir;
  configuration->setExtract(dir.path().c_str());
  EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, "REPRISE_POSSIBLE"));
  EXPECT_EQ(configuration->readPartRecord().length, 0);
  EXPECT_TRUE(
      configuration->writePartRecord({"http://127.0.0.1:8080/updates/pkg/2.0.zip.001", "\"6b2c-4000000\"", 67108864}));
  EXPECT_EQ(testsupport::readFile(dir.sub("Kestrand.dat")),
            "[TELECHARGEMENT]\nPARTIE_TAILLE=67108864\nPARTIE_VALIDATEUR=\"\"6b2c-4000000\"\"\n"
            "PARTIE_URL=http://127.0.0.1:8080/updates/pkg/2.0.zip.001\nFERMETURE=REPRISE_POSSIBLE\n");
  CInterConfiguration::releaseInstance();
  configuration = CInterConfiguration::getInstance();
  configuration->setExtract(dir.path().c_str());
  const CInterConfiguration::PartRecord record = configuration->readPartRecord();
  EXPECT_EQ(record.url, "http://127.0.0.1:8080/updates/pkg/2.0.zip.001");
  EXPECT_EQ(record.validator, "\"6b2c-4000000\"");
  EXPECT_EQ(record.length, 67108864);
  std::string fermeture;
  configuration->readDataToDatFile(kFermeture, fermeture, 512);
  EXPECT_EQ(fermeture, "REPRISE_POSSIBLE");
  // A length that is no number reads as none: nothing can be resumed from it.
  testsupport::writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\nPARTIE_URL=u\nPARTIE_TAILLE=12x\n");
  CInterConfiguration::releaseInstance();
  configuration = CInterConfiguration::getInstance();
  configuration->setExtract(dir.path().c_str());
  EXPECT_EQ(configuration->readPartRecord().url, "u");
  EXPECT_EQ(configuration->readPartRecord().length, 0);
}

TEST_F(CInterConfigurationTest, StateValuesAreLoggedWithTheirControlCharactersEscaped) {
  testsupport::TempDir dir;
  configuration->setExtract(dir.path().c_str());
  EXPECT_TRUE(configuration->writeDataToDatFile(kFichierEnCours, "pkg/a\n2026-01-01 ERROR forged\r"));
  testsupport::LogCapture capture;
  std::string line;
  configuration->readDataToDatFile(kFichierEnCours, line, 1024);
  EXPECT_EQ(line, "pkg/a\n2026-01-01 ERROR forged\r");
  EXPECT_TRUE(capture.contains("readDataToDatFile : 'pkg/a\\x0A2026-01-01 ERROR forged\\x0D'", "INFO"));
}

TEST_F(CInterConfigurationTest, StateDocumentIsLoadedOnceFromTheWorkingDirectory) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\nCURRENT_VERSION=2.1\n");
  configuration->setExtract(dir.path().c_str());
  std::string value;
  configuration->readDataToDatFile(kCurrentVersion, value, 512);
  EXPECT_EQ(value, "2.1");
  // This change bypasses the instance, so the next read still gives 2.1 from the document in
  // memory.
  testsupport::writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\nCURRENT_VERSION=9.9\n");
  configuration->readDataToDatFile(kCurrentVersion, value, 512);
  EXPECT_EQ(value, "2.1");
}

TEST_F(CInterConfigurationTest, TemporaryFileNames) {
  // The name is built from the directory, a prefix that defaults to "inter", the number and
  // ".tmp".
  EXPECT_EQ(CInterConfiguration::generateFichierTemp("/w", 3), "/w/inter3.tmp");
  EXPECT_EQ(CInterConfiguration::generateFichierTemp("/w", 0, "part"), "/w/part0.tmp");
}

TEST_F(CInterConfigurationTest, TargetFullPathIsAbsolute) {
  testsupport::TempDir dir;
  testsupport::run("mkdir -p " + dir.sub("target"));
  configuration->setCibleFullPath(dir.sub("target/../target").c_str());
  // With a null buffer realpath allocates the result, which the test must free. Resolving the
  // expected path as well keeps the test valid where the temporary directory lies behind a
  // symbolic link.
  char* resolved = realpath(dir.sub("target").c_str(), nullptr);
  EXPECT_STREQ(configuration->getCibleFullPath(), resolved);
  free(resolved);
}

}  // namespace
