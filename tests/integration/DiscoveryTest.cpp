// Version discovery through the exports, over real TCP: nginx as the update server, tinyproxy as
// the proxy, a local depot.
#include <gtest/gtest.h>

#include <cstring>

#include "ComponentFixture.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

const char* const kFirstAnswer = "1\n~2.1.0\nCorrections diverses.\n#2.2.0\nNouvelle base\n de donnees.\n+\n";

class Discovery : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
    nginx.setAgentAnswer("updates/Bienvenue", "", "bienvenue");
    nginx.setAgentAnswer("updates/DetermineVersion", "1.0", kFirstAnswer);
    nginx.setAgentAnswer("updates/DetermineVersion", "2.2.0", "0\n");
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  void expectTheTwoVersions() {
    const VersionInfo first = versionInfo(0), second = versionInfo(1);
    EXPECT_EQ(first.name, "2.1.0");
    EXPECT_EQ(first.info, "Corrections diverses.");
    EXPECT_EQ(first.kind, 0u);
    EXPECT_EQ(first.blocking, 0u);
    EXPECT_EQ(first.saved, 0u);
    EXPECT_EQ(second.name, "2.2.0");
    EXPECT_EQ(second.info, "Nouvelle base de donnees.");
    EXPECT_EQ(second.kind, 1u);
    EXPECT_EQ(second.blocking, 1u);
    EXPECT_NE(state().find("LISTE_VERSION=2.1.0|2.2.0|\n"), std::string::npos) << state();
  }

  NginxServer nginx;
};

TEST_F(Discovery, TheServersAnswersGiveTheVersionsAfterExactlyTheExpectedRequests) {
  initialise();
  EXPECT_EQ(codes(), (Codes{1, 1, 0}));
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{1, 1, 0}));
  expectTheTwoVersions();
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].requestLine, "GET /updates/Bienvenue?OpenAgent&Langue=FR HTTP/1.1");
  EXPECT_EQ(log[1].requestLine, "GET /updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.0 HTTP/1.1");
  EXPECT_EQ(log[2].requestLine, "GET /updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=2.2.0 HTTP/1.1");
  for (const AccessEntry& entry : log) {
    EXPECT_EQ(entry.authorization, "Basic bm90ZXM6c2VjcmV0");  // notes:secret
    EXPECT_EQ(entry.status, 200);
  }
}

TEST_F(Discovery, VersionInfoRespectsTheHostsBuffers) {
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  char name[4] = "xyz", info[1] = {'q'};
  uint32_t kind = 9, blocking = 9, saved = 9;
  getVersionInfo(1, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
  EXPECT_STREQ(name, "2.2");
  EXPECT_EQ(info[0], '\0');
  EXPECT_EQ(kind, 1u);
  getVersionInfo(0, name, sizeof name, nullptr, 10, &kind, &blocking, &saved);
  EXPECT_EQ(codes().result, -1003);
  EXPECT_EQ(kind, 0u);
  std::strcpy(name, "abc");
  getVersionInfo(2, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
  EXPECT_EQ(codes().result, -1002);
  EXPECT_STREQ(name, "abc");
}

TEST_F(Discovery, ThroughAnAuthenticatingProxy) {
  if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxyServer proxy("proxyuser", "proxypass");
  settings["Proxy/PROXY"] = proxy.address();
  settings["Proxy/USER_PROXY"] = "proxyuser";
  settings["Proxy/PSWD_PROXY"] = scrambled("proxypass");
  initialise();
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{1, 1, 0}));
  expectTheTwoVersions();
}

TEST_F(Discovery, AWrongProxyPasswordGivesTheProxysRefusal) {
  if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxyServer proxy("proxyuser", "proxypass");
  settings["Proxy/PROXY"] = proxy.address();
  settings["Proxy/USER_PROXY"] = "proxyuser";
  settings["Proxy/PSWD_PROXY"] = scrambled("wrong");
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{-1001, -10001, 401}));
  EXPECT_NE(state().find("LISTE_VERSION=\n"), std::string::npos) << state();
}

TEST_F(Discovery, AClosedServerPortTellsWhetherTheInternetAnswers) {
  settings["Communication/URL_LANCEMENT"] = "http://" + loopbackAddress(closedLoopbackPort()) + "/updates";
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{-1001, -10002, 10061}));
  closeOndravel();
  ReachabilityResponder responder(302);
  settings["Communication/PING_HOST"] = responder.address();
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{-1001, -10002, 10064}));
  EXPECT_GE(responder.requestCount(), 1u);
}

TEST_F(Discovery, LocalModeReadsTheListOnceAndSendsNothing) {
  writeFile(dir.sub("liste.txt"), "1\n~0.9\n~1.0\n~2.0\nDeux.\n~3.0\n");
  settings["Config/LOCAL_DIR"] = dir.path();
  initialise();
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{1, 1, 0}));
  EXPECT_EQ(versionInfo(0).name, "2.0");
  EXPECT_EQ(versionInfo(0).info, "Deux.");
  EXPECT_EQ(versionInfo(1).name, "3.0");
  EXPECT_TRUE(nginx.accessLog().empty());
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
}

TEST_F(Discovery, QueriesAreRefusedWhileADownloadRuns) {
  writeFile(dir.sub("liste.txt"), "1\n~1.0\n~2.0\n");
  run("truncate -s 256M " + dir.sub("inter2_0.zip"));
  settings["Config/LOCAL_DIR"] = dir.path();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  EXPECT_EQ(codes(), (Codes{1, 0, 0}));
  uint32_t count = 77;
  getVersionCount(&count);
  EXPECT_EQ(count, 77u);
  int32_t result = 0;
  getResultOndravel(&result);
  EXPECT_EQ(result, -1005);
  getResultOndravel(&result);
  EXPECT_EQ(result, 1);  // the first call reset the result code; the thread still runs
  closeDownload();
  EXPECT_TRUE(waitForRun());
}

}  // namespace
