#include "procedures/CDownloadProc.h"

#include <gtest/gtest.h>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;

// The file loop of one version against nginx: three parts below the server URL.
class FileLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.addFile("base/pkg/a", "AAAA");
    nginx.addFile("base/pkg/b", "BB");
    nginx.addFile("base/pkg/c", "C");
    nginx.start();
    configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.sub("work").c_str());
    configuration->setUrl(nginx.url("/base").c_str());
    configuration->setExtractMode("zip");
    configuration->setZipFilePrefix(dir.sub("work/inter"));
    configuration->setProxy("");
    configuration->setPingHost(loopbackAddress(closedLoopbackPort()));
    configuration->setTORecv(2000);
    configuration->setTORecvDef(2000);
    run("mkdir -p " + dir.sub("work"));
    element.setName("3.0");
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  // A line beginning with '/' follows the server URL directly, the others after a '/'.
  std::string list() {
    writeFile(dir.sub("work/inter0.tmp"), "depot/3.0\n/pkg/a\npkg/b\npkg/c\n");
    return dir.sub("work/inter0.tmp");
  }
  std::vector<std::string> requests() {
    std::vector<std::string> lines;
    for (const AccessEntry& entry : nginx.accessLog()) lines.push_back(entry.requestLine);
    return lines;
  }

  TempDir dir;
  NginxServer nginx;
  CInterConfiguration* configuration = nullptr;
  CDownloadProc procedure;
  CMajElement element;
};

TEST_F(FileLoop, EveryLineIsFetchedAndJoinedInOrder) {
  EXPECT_EQ(procedure.traiteFichier(&element, list()), 1);
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
  EXPECT_EQ(element.getProgressMax(), 4);
  EXPECT_EQ(element.getProgress(), 3);
  for (const char* left : {"work/inter0.tmp", "work/inter1.tmp", "work/inter2.tmp", "work/inter3.tmp"})
    EXPECT_FALSE(fileExists(dir.sub(left))) << left;
  EXPECT_EQ(nginx.waitForAccessLog(3).size(), 3u);
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /base/pkg/a HTTP/1.1", "GET /base/pkg/b HTTP/1.1",
                                                  "GET /base/pkg/c HTTP/1.1"}));
  std::string value;
  configuration->readDataToDatFile(kFermeture, value, 512);
  EXPECT_EQ(value, "REPRISE_IMPOSSIBLE");
}

TEST_F(FileLoop, AResumeSkipsToTheRecordedLineAndAppends) {
  writeFile(dir.sub("work/inter3_0.zip"), "AAAABB");
  configuration->writeDataToDatFile(kFichierEnCours, "pkg/c");
  configuration->setReprise(1);
  LogCapture capture;
  EXPECT_EQ(procedure.traiteFichier(&element, list()), 1);
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
  EXPECT_TRUE(capture.contains("traiteFichier: skipping file 1", "INFO"));
  EXPECT_TRUE(capture.contains("traiteFichier: skipping file 2", "INFO"));
  EXPECT_FALSE(capture.contains("traiteFichier: skipping file 3"));
  EXPECT_EQ(nginx.waitForAccessLog(1).size(), 1u);
  EXPECT_EQ(requests(), std::vector<std::string>{"GET /base/pkg/c HTTP/1.1"});
  EXPECT_EQ(configuration->isReprise(), 0);
}

TEST_F(FileLoop, AResumeOnALineThatIsNotListedDownloadsNothing) {
  configuration->writeDataToDatFile(kFichierEnCours, "pkg/zzz");
  configuration->setReprise(1);
  EXPECT_EQ(procedure.traiteFichier(&element, list()), 0);
  EXPECT_FALSE(fileExists(dir.sub("work/inter3_0.zip")));
  EXPECT_TRUE(requests().empty());
}

TEST_F(FileLoop, AFileThatFailsThreeAttemptsStopsTheLoopResumably) {
  writeFile(dir.sub("work/inter0.tmp"), "depot/3.0\n/pkg/a\npkg/missing\npkg/c\n");
  EXPECT_EQ(procedure.traiteFichier(&element, dir.sub("work/inter0.tmp")), 0);
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), -10001);
  EXPECT_EQ(CErreur::getInstance()->getSecondaryCode(), 404);
  std::string fermeture, current;
  configuration->readDataToDatFile(kFermeture, fermeture, 512);
  configuration->readDataToDatFile(kFichierEnCours, current, 1024);
  EXPECT_EQ(fermeture, "REPRISE_POSSIBLE");
  EXPECT_EQ(current, "pkg/missing");
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAA");
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
}

}  // namespace
