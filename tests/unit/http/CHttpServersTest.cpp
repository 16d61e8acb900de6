// The transport against the real update server (nginx) and the real proxy (tinyproxy), and the
// verdicts when no connection can be opened.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UpdateServerFixture.h"
#include "http/TcpStage.h"
#include "support/FaultServer.h"

namespace {

using ondravel::http::TcpStage;
using testsupport::ReachabilityResponder;

class CHttpNginx : public UpdateServerFixture {
 protected:
  void SetUp() override {
    UpdateServerFixture::SetUp();
    if (IsSkipped()) return;
    nginx.setAgentAnswer("base/Bienvenue", "", "Bienvenue\n");
    startServer();
  }
};

TEST_F(CHttpNginx, BinaryFileIsWrittenAsReceived) {
  ASSERT_EQ(downloadOnce(nginx.url("/base/files/part1.bin"), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), part());
}

TEST_F(CHttpNginx, WrongServerPasswordGives401AfterThreeAttempts) {
  config->setPswdNotes("wrong");
  EXPECT_FALSE(client().downloadData({nginx.url("/base/Bienvenue?OpenAgent&Langue=FR"), {}}, {destination()}).received);
  EXPECT_STATUS(code::kHttpStatus, 401);
  EXPECT_EQ(testsupport::readFile(destination()), "");
  const auto entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.requestLine, "GET /base/Bienvenue?OpenAgent&Langue=FR HTTP/1.1");
    EXPECT_TRUE(entry.hasAuthorization());
    EXPECT_EQ(entry.status, 401);
  }
}

TEST_F(CHttpNginx, MissingAgentAnswerGives404) {
  EXPECT_EQ(downloadOnce(nginx.url("/base/Unknown?openagent"), destination()), 0);
  EXPECT_STATUS(code::kHttpStatus, 404);
}

using CHttpTinyProxy = ThroughTinyProxy<CHttpNginx>;

TEST_F(CHttpTinyProxy, AnswerArrivesThroughTheProxyWithBothCredentials) {
  ASSERT_EQ(downloadOnce(nginx.url("/base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.1"),
                         destination()),
            1)
      << proxy->log();
  EXPECT_EQ(testsupport::readFile(destination()), "\n");
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].requestLine,
            "GET /base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.1 HTTP/1.1");
  EXPECT_EQ(entries[0].authorization, serverAuthorization());
}

TEST_F(CHttpTinyProxy, WrongProxyPasswordGives401) {
  config->setPswdProxy("wrong");
  EXPECT_EQ(downloadOnce(nginx.url("/base/Bienvenue?OpenAgent&Langue=FR"), destination()), 0);
  EXPECT_STATUS(code::kHttpStatus, 401);
  EXPECT_TRUE(nginx.accessLog().empty());
}

TEST_F(CHttpTinyProxy, ProxyThatCannotReachTheServerGives10064) {
  const uint16_t closed = testsupport::closedLoopbackPort();
  EXPECT_EQ(downloadOnce("http://127.0.0.1:" + std::to_string(closed) + "/base/x", destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
}

// Connection failures: the reachability host decides between "server down" (10064) and the
// connection's own error.
class CHttpUnreachable : public HttpFixture {
 protected:
  void answeringReachabilityHost() {
    responder = std::make_unique<ReachabilityResponder>(200);
    config->setPingHost(responder->address());
  }
  // The welcome agent's request to a closed port, as the procedures send it: every attempt.
  CHttp::Transfer welcomeToClosedPort() {
    const std::string server = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
    return client().downloadData({server + "/Bienvenue?OpenAgent&Langue=FR", {}}, {destination()});
  }
  std::unique_ptr<ReachabilityResponder> responder;
};

TEST_F(CHttpUnreachable, ClosedPortGives10061OrWith10064WhenTheInternetAnswers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/a";
  EXPECT_EQ(downloadOnce(url, destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEconnrefused);
  EXPECT_TRUE(log.contains("Erreur connect : 10061", "ERROR"));

  answeringReachabilityHost();
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(downloadOnce(url, destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
  ASSERT_EQ(responder->requestCount(), 1u);
  EXPECT_EQ(responder->requests()[0].rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST_F(CHttpUnreachable, LookupFailuresKeepTheirNumbersUnlessTheInternetAnswers) {
  resolver.failHost("noaddress.test", platform::kWsaNoData);
  const struct {
    const char* host;
    bool internet;
    int32_t secondary;
  } cases[] = {
      {"noaddress.test", false, platform::kWsaEhostunreach},
      {"unknown.test", false, platform::kWsaHostNotFound},
      {"noaddress.test", true, platform::kWsaEhostdown},
      {"unknown.test", true, platform::kWsaEhostdown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.internet ? " with Internet" : " without Internet"));
    if (c.internet && !responder) answeringReachabilityHost();
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(downloadOnce(std::string("http://") + c.host + "/agent", destination()), 0);
    EXPECT_STATUS(code::kSocketError, c.secondary);
  }
  EXPECT_TRUE(log.contains("Erreur gethostbyname : 11001", "ERROR"));
}

TEST_F(CHttpUnreachable, ThreeFailedAttemptsLeave10064EachTime) {
  answeringReachabilityHost();
  EXPECT_FALSE(welcomeToClosedPort().received);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
  EXPECT_EQ(responder->requestCount(), 3u);
  EXPECT_EQ(log.count("Erreur connect : 10061"), 3u);
  // The server and the probed host are addresses: neither is looked up.
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

// An empty PING_HOST turns the probe off: the connection's own failure stays, and nothing else is
// looked up or contacted.
TEST_F(CHttpUnreachable, AnEmptyPingHostSendsNoProbe) {
  config->setPingHost("");
  EXPECT_FALSE(welcomeToClosedPort().received);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEconnrefused);
  EXPECT_EQ(log.count("PING_HOST vide : pas de sonde d'accessibilité"), 3u);  // one per attempt
  EXPECT_EQ(resolver.lookupCount(), 0u);
  EXPECT_FALSE(log.contains("gethostbyname ERROR"));
}

// An address needs no lookup: a reverse one that fails (no name, a name server down) cannot keep
// the component from a server it has the address of.
TEST_F(CHttpUnreachable, DottedAddressIsConnectedWithoutAnyLookup) {
  testsupport::FaultServer server;
  server.setScript(testsupport::FaultScript::answer(testsupport::FaultScript::httpAnswer("200 OK", "x")));
  EXPECT_EQ(downloadOnce("http://127.0.0.1:" + std::to_string(server.port()) + "/", destination()), 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  std::vector<TcpStage::Event> events;
  TcpStage stage("127.0.0.1", server.port(), 2000, [&events](TcpStage::Event event, int32_t) {
    events.push_back(event);
    return Outcome::failure(code::kSocketError);
  });
  EXPECT_TRUE(stage.open().ok());
  EXPECT_TRUE(stage.valid());
  EXPECT_EQ(events, std::vector<TcpStage::Event>{TcpStage::Event::Connected});
  EXPECT_TRUE(stage.close());
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(resolver.lookupCount(), 0u);
  EXPECT_FALSE(log.contains("gethostbyaddr"));
}

TEST_F(CHttpUnreachable, NameIsConnectedToItsFirstAddress) {
  testsupport::FaultServer server;
  server.setScript(testsupport::FaultScript::answer(testsupport::FaultScript::httpAnswer("200 OK", "x")));
  resolver.addHost("update.test", "127.0.0.1");
  config->setTORecv(2100);  // the long time-out of the last attempt
  EXPECT_EQ(downloadOnce("http://update.test:" + std::to_string(server.port()) + "/", destination()), 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(resolver.lookupCount(), 1u);
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(log.contains("getTORecv : '2100'"));
}

}  // namespace
