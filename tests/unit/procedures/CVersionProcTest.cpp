#include "procedures/CVersionProc.h"

#include <gtest/gtest.h>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;

class CVersionProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.sub("work").c_str());
    configuration->setLangue("FR");
    configuration->setNomApp("App");
    configuration->setPswdApp("T44");
    configuration->setNomNotes("");
    configuration->setPswdNotes("");
    configuration->setProxy("");
    configuration->setVersion("1.0");
    configuration->setPathUpdateLocal("INTERNET");
    configuration->setPingHost(loopbackAddress(closedLoopbackPort()));
    configuration->setTORecv(2000);
    configuration->setTORecvDef(2000);
    run("mkdir -p " + dir.sub("work"));
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  std::string answer(const std::string& content) {
    writeFile(dir.sub("work/inter0.tmp"), content);
    return dir.sub("work/inter0.tmp");
  }

  TempDir dir;
  CInterConfiguration* configuration = nullptr;
  CVersionProc versions;
};

TEST_F(CVersionProcTest, AnswerLinesBuildTheRecords) {
  const std::string path = answer("1\r\n~2.1.0\r\nCorrections\r\n diverses.\r\n\r\n#2.2.0\r\n+ignored\r\n");
  EXPECT_EQ(versions.extractListeVersion(path), 1);
  ASSERT_EQ(versions.getNombreVersion(), 2);
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), "Corrections diverses.");
  EXPECT_EQ(versions.getInfosVersion(0)->getBlocking(), 0);
  EXPECT_EQ(versions.getInfosVersion(1)->getName(), "2.2.0");
  EXPECT_EQ(versions.getInfosVersion(1)->getKind(), 1);
  EXPECT_EQ(versions.getInfosVersion(1)->getBlocking(), 1);
  EXPECT_FALSE(fileExists(path));
}

TEST_F(CVersionProcTest, AStatusLineOfZeroOffersNothing) {
  const std::string path = answer("0\n~9.9\n");
  EXPECT_EQ(versions.extractListeVersion(path), 0);
  EXPECT_EQ(versions.getNombreVersion(), 0);
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(versions.extractListeVersion(dir.sub("work/absent.tmp")), 0);
}

TEST_F(CVersionProcTest, LongLinesAreReadInPiecesOf254Characters) {
  const std::string path = answer("1\n~" + std::string(300, 'v') + "\n");
  EXPECT_EQ(versions.extractListeVersion(path), 1);
  ASSERT_EQ(versions.getNombreVersion(), 1);
  EXPECT_EQ(versions.getInfosVersion(0)->getName(), std::string(253, 'v'));
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), std::string(47, 'v'));
}

TEST_F(CVersionProcTest, TextBeforeTheFirstVersionIsIgnored) {
  const std::string path = answer("1\norphan text\n+\n~3.0\n");
  EXPECT_EQ(versions.extractListeVersion(path), 1);
  ASSERT_EQ(versions.getNombreVersion(), 1);
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), "");
  EXPECT_EQ(versions.getInfosVersion(0)->getBlocking(), 0);
}

TEST_F(CVersionProcTest, AVersionAlreadyListedEndsDiscovery) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  NginxServer nginx;
  // A server that ignores the version asked for and always offers the same list.
  nginx.addFile("u/DetermineVersion", "1\n~2.0\n~3.0\n");
  nginx.start();
  configuration->setUrl(nginx.url("/u").c_str());
  LogCapture capture;
  versions.searchNewVersions();
  EXPECT_EQ(versions.getNombreVersion(), 2);
  EXPECT_EQ(nginx.waitForAccessLog(2).size(), 2u);
  EXPECT_TRUE(capture.contains("version déjà dans la liste, fin de la recherche : 2.0", "WARN"));
}

TEST_F(CVersionProcTest, DiscoveryStopsAtTheMaximumNumberOfVersions) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  NginxServer nginx;
  // Every answer offers fresh versions: 300 per answer, named after the version asked for.
  std::string first = "1\n";
  for (int i = 0; i < 300; ++i) first += "~a" + std::to_string(i) + "\n";
  nginx.setAgentAnswer("u/DetermineVersion", "1.0", first);
  for (const char* last : {"a299", "b299", "c299"}) {
    std::string next = "1\n";
    for (int i = 0; i < 300; ++i) next += "~" + std::string(1, static_cast<char>(last[0] + 1)) + std::to_string(i) + "\n";
    nginx.setAgentAnswer("u/DetermineVersion", last, next);
  }
  nginx.start();
  configuration->setUrl(nginx.url("/u").c_str());
  LogCapture capture;
  versions.searchNewVersions();
  EXPECT_EQ(versions.getNombreVersion(), static_cast<int32_t>(CVersionProc::kMaxVersions));
  EXPECT_EQ(nginx.waitForAccessLog(4).size(), 4u);
  EXPECT_TRUE(capture.contains("nombre maximal de versions atteint (1000), fin de la recherche", "WARN"));
}

TEST_F(CVersionProcTest, AFailedFirstRequestLeavesAnEmptyList) {
  configuration->setUrl(("http://" + loopbackAddress(closedLoopbackPort())).c_str());
  CErreur::getInstance()->setResultCode(1);
  LogCapture capture;
  versions.searchNewVersions();
  EXPECT_EQ(versions.getNombreVersion(), 0);
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), -1001);
  EXPECT_TRUE(capture.contains("searchNewVersions(), pb récupération version : 1.0", "ERROR"));
}

TEST_F(CVersionProcTest, LocalModeKeepsOnlyTheVersionsAfterTheCurrentOne) {
  writeFile(dir.sub("list.txt"), "1\n~1.0\n~2.0\n~2.1\n~3.0\n");
  configuration->setPathUpdateLocal(dir.path().c_str());
  configuration->setFileNameUpdateLocal("list.txt");
  configuration->setVersion("2.0");
  versions.searchNewVersions();
  ASSERT_EQ(versions.getNombreVersion(), 2);
  EXPECT_EQ(versions.getInfosVersion(0)->getName(), "2.1");
  EXPECT_EQ(versions.getInfosVersion(1)->getName(), "3.0");
  configuration->setVersion("9.9");
  versions.searchNewVersions();
  EXPECT_EQ(versions.getNombreVersion(), 0);
}

}  // namespace
