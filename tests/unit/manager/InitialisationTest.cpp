#include <gtest/gtest.h>
#include <unistd.h>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "config/CPassword.h"
#include "manager/CGestionMaj.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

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
  void TearDown() override {
    CInterConfiguration::releaseInstance();
    CGestionMaj::releaseInstance();
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
  void writeIni(const std::string& extra) {
    writeFile(dir.sub("Ondravel.ini"),
              "[Config]\nEXTRACT=" + dir.sub("work") + "\nCIBLE=" + dir.sub("target") +
                  "\nFLAG_FILE=flag.tmp\nEXTRACT_MODE=ZIP\nLOCAL_DIR=" + dir.path() +
                  "\nLOCAL_FILENAME=list.txt\n[Communication]\nNOM_APPLICATION=App\nLANGUE=FR\nNUMERO_VERSION=\"2.0\"\n" +
                  extra);
  }
  TempDir dir;
  std::string previous;
};

TEST_F(Initialisation, ReadsTheIniFileAndPreparesTheZones) {
  writeIni("[Proxy]\nPROXY=127.0.0.1:3128\nUSER_PROXY=me\nPSWD_PROXY=" + CPassword("7").encodePassword("pa ss") +
           "\n[Test]\nHTTP_BUFFER_SIZE=65536\n");
  CErreur::getInstance()->setResultCode(1);
  CGestionMaj::getInstance()->initConfigurationIni();
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), 1);
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), 1);  // local mode: no request, no failure
  EXPECT_STREQ(configuration->getExtractMode(), "zip");
  EXPECT_STREQ(configuration->getVersion(), "2.0");
  EXPECT_STREQ(configuration->getPswdProxy(), "pa ss");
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
}

TEST_F(Initialisation, OurOwnSettingsComeFromTheIniFileForBothInitialisations) {
  writeIni("PING_HOST=127.0.0.1:9\n[Config]\nSCRAMBLE_KEY=Z\nSEVENZIP_LIBRARY=/opt/7z.so\nFILE_MANAGER=/opt/fm.so\n"
           "[Test]\nRECV_TIMEOUT_MS=500\nRECV_TIMEOUT_DEFAULT_MS=200\nHTTP_BUFFER_SIZE=-4\n");
  const std::string scrambled = CPassword("Z").encodePassword("secret");
  CGestionMaj::getInstance()->initConfiguration({dir.sub("w").c_str(), dir.sub("t").c_str(), "", "", "", scrambled.c_str(),
                                                 "", "", "", "App", "FR", "1", nullptr, "", ""});
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  EXPECT_STREQ(configuration->getPswdProxy(), "secret");
  EXPECT_EQ(configuration->getPingHost(), "127.0.0.1:9");
  EXPECT_EQ(configuration->getSevenZipLibrary(), "/opt/7z.so");
  EXPECT_STREQ(configuration->getFileManagerPath(), "/opt/fm.so");
  EXPECT_EQ(configuration->getTORecv(), 500u);
  EXPECT_EQ(configuration->getTORecvDef(), 200u);
  EXPECT_EQ(configuration->getHttpBufferSize(), 3000);  // a nonsensical size falls back to the default
  EXPECT_STREQ(configuration->getExtractMode(), "DONOTHING");
  EXPECT_TRUE(configuration->isInternet());
}

TEST_F(Initialisation, AnEmptyProxyPasswordStaysAbsent) {
  writeIni("");
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CInterConfiguration::getInstance()->getPswdProxy(), nullptr);
  EXPECT_STREQ(CInterConfiguration::getInstance()->getUserProxy(), "");
}

TEST_F(Initialisation, StoredPackagesOfTheModeAreSavedVersions) {
  writeIni("");
  testsupport::run("mkdir -p " + dir.sub("work/MajListe"));
  for (const char* name : {"inter5_1_0.zip", "inter.zip", "inter5_1_0.rar", "5_1_0.zip", "inter6_0.ZIP", "inter7_0.zip.part"})
    writeFile(dir.sub(std::string("work/MajListe/") + name), "x");
  CGestionMaj::getInstance()->initConfigurationIni();
  EXPECT_EQ(CInterConfiguration::getInstance()->getSavedVersions(), std::vector<std::string>{"5.1.0"});
}

TEST_F(Initialisation, AZoneThatCannotBeCreatedGivesMinus1000AndTheRestStillRuns) {
  writeFile(dir.sub("file"), "x");
  testsupport::LogCapture capture;
  CErreur::getInstance()->setResultCode(1);
  CGestionMaj::getInstance()->initConfiguration({dir.sub("work").c_str(), dir.sub("file/target").c_str(), "", "", "", "",
                                                 "", "", "", "App", "FR", "1", "zip", dir.path().c_str(), "l.txt"});
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), -1000);
  EXPECT_TRUE(capture.contains("Erreur setDirectories(), création Zone4", "ERROR"));
  EXPECT_TRUE(capture.contains("]: Erreur setDirectories"));
  EXPECT_TRUE(capture.contains("<-- CIntroProc::initProcedures"));
  EXPECT_NE(CInterConfiguration::getInstance()->getCibleFullPath(), nullptr);
}

}  // namespace
