// The transport over https against the real nginx with certificates made by openssl for the test:
// agent answers and parts over a verified channel, each refused certificate with its code, the
// handshakes that fail, REQUIRE_HTTPS, and tinyproxy's CONNECT tunnel with its credentials.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "HttpFixture.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::NginxServer;
using testsupport::NginxTls;
using testsupport::ServerCertificateKind;
using testsupport::TestCertificates;
using testsupport::TinyProxyServer;

constexpr const char* kAgent = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
const std::string kPart("\x00\x01\x02 binary\xff", 11);

class CHttps : public HttpFixture {
 protected:
  void SetUp() override {
    if (!NginxServer::available() || !TestCertificates::available()) GTEST_SKIP() << "nginx or openssl missing";
    HttpFixture::SetUp();
    certificates = std::make_unique<TestCertificates>();
    config->setPathUpdateLocal("INTERNET");
    config->setLangue("FR");
    config->setNomApp("app");
    config->setPswdApp("pw");
    config->setNomNotes("notes");
    config->setPswdNotes("s3cret");
    config->setCaFile(certificates->caFile());
  }

  // An https nginx with the agent answers and a part below /base, presenting that certificate.
  void startServer(ServerCertificateKind kind) {
    const testsupport::ServerCertificate certificate = certificates->server(kind);
    nginx.setBasicAuth("notes", "s3cret", "/base");
    nginx.setAgentAnswer("base/DetermineVersion", "5.0", "5.1;Version 5.1\n");
    nginx.setAgentAnswer("base/DetermineVersion", "5.1", "\n");
    nginx.addFile("base/files/part1.bin", kPart);
    nginx.addFile("base/files/large.bin", largeEntity());
    nginx.enableTls(NginxTls{certificate.certificateFile, certificate.keyFile});
    nginx.start();
    config->setUrl(nginx.url("/base").c_str());
  }

  static std::string largeEntity() {
    std::string entity;
    for (int i = 0; entity.size() < 200 * 1024; ++i) entity += "line " + std::to_string(i) + "\n";
    return entity;
  }

  std::unique_ptr<TestCertificates> certificates;
  NginxServer nginx;
  CHttp http;
};

TEST_F(CHttps, AgentAnswerAndPartsArriveOverAVerifiedChannel) {
  startServer(ServerCertificateKind::kValid);
  ASSERT_EQ(nginx.url().rfind("https://127.0.0.1:", 0), 0u);
  std::string answerPath;
  ASSERT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 1) << nginx.errorLog();
  EXPECT_EQ(testsupport::readFile(answerPath), "5.1;Version 5.1\n");
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  ASSERT_EQ(http.downloadData(nginx.url("/base/files/part1.bin"), destination(), 0), 1);
  EXPECT_EQ(testsupport::readFile(destination()), kPart);
  ASSERT_EQ(http.downloadData(nginx.url("/base/files/large.bin"), destination(), 0), 1);
  EXPECT_EQ(testsupport::readFile(destination()), largeEntity());

  const auto entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].requestLine,
            "GET /base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.0 HTTP/1.1");
  EXPECT_EQ(entries[0].authorization, "Basic " + httptext::encodeCredentials("notes", "s3cret"));
  EXPECT_EQ(entries[0].serverName, "-");  // an address: no SNI
  for (const auto& entry : entries) EXPECT_EQ(entry.status, 200);
}

TEST_F(CHttps, ANameIsSentAsSniAndVerified) {
  startServer(ServerCertificateKind::kValid);
  resolver.addHost(TestCertificates::kServerName, "127.0.0.1");
  const std::string url =
      "https://" + std::string(TestCertificates::kServerName) + ":" + std::to_string(nginx.port()) + "/base";
  config->setUrl(url.c_str());
  std::string answerPath;
  ASSERT_EQ(http.downloadFromURL(kAgent, answerPath, "5.1"), 1);
  EXPECT_EQ(testsupport::readFile(answerPath), "\n");
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].serverName, TestCertificates::kServerName);
}

struct RefusedCertificate {
  const char* what;
  ServerCertificateKind kind;
  const char* host;  // the URL's host, resolved to 127.0.0.1
  enum Trust { kTestCa, kOtherCa, kSystemStore } trust;
  int32_t secondary;
};

class CHttpsRefused : public CHttps, public ::testing::WithParamInterface<RefusedCertificate> {};

// Nothing is sent over a channel whose certificate is refused, and no attempt ever goes in clear.
TEST_P(CHttpsRefused, GivesTheVerificationResultAndSendsNothing) {
  const RefusedCertificate& refused = GetParam();
  startServer(refused.kind);
  resolver.addHost(TestCertificates::kServerName, "127.0.0.1");
  config->setCaFile(refused.trust == RefusedCertificate::kTestCa    ? certificates->caFile()
                    : refused.trust == RefusedCertificate::kOtherCa ? certificates->otherCaFile()
                                                                    : "");
  config->setUrl(("https://" + std::string(refused.host) + ":" + std::to_string(nginx.port()) + "/base").c_str());
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 0);
  EXPECT_STATUS(code::kSecureChannelFailed, refused.secondary);
  EXPECT_EQ(log.count("Erreur certificat du serveur refusé : " + std::to_string(refused.secondary)), 3u);
  EXPECT_TRUE(nginx.accessLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CHttpsRefused,
    ::testing::Values(RefusedCertificate{"expired", ServerCertificateKind::kExpired, "127.0.0.1",
                                         RefusedCertificate::kTestCa, code::kCertificateExpired},
                      RefusedCertificate{"selfSigned", ServerCertificateKind::kSelfSigned, "127.0.0.1",
                                         RefusedCertificate::kTestCa, code::kCertificateSelfSigned},
                      RefusedCertificate{"untrustedRootInChain", ServerCertificateKind::kValidWithChain, "127.0.0.1",
                                         RefusedCertificate::kSystemStore, code::kUntrustedRootInChain},
                      RefusedCertificate{"systemStoreWithoutCaFile", ServerCertificateKind::kValid, "127.0.0.1",
                                         RefusedCertificate::kSystemStore, code::kIssuerNotTrusted},
                      RefusedCertificate{"caFileOfAnotherCa", ServerCertificateKind::kValid, "127.0.0.1",
                                         RefusedCertificate::kOtherCa, code::kIssuerNotTrusted},
                      RefusedCertificate{"otherName", ServerCertificateKind::kOtherName, TestCertificates::kServerName,
                                         RefusedCertificate::kTestCa, code::kHostNameMismatch},
                      RefusedCertificate{"otherAddress", ServerCertificateKind::kOtherName, "127.0.0.1",
                                         RefusedCertificate::kTestCa, code::kAddressMismatch}),
    [](const ::testing::TestParamInfo<RefusedCertificate>& info) { return std::string(info.param.what); });

// A server that speaks no TLS gives (-10003, 0); one that says nothing, the time-out.
TEST_F(CHttps, AHandshakeThatFailsOrTimesOutGivesItsCode) {
  FaultServer plain;
  // Answers at once, without reading: no close races the client's hello.
  FaultScript clear = FaultScript::answer(FaultScript::httpAnswer("200 OK", "in clear"));
  clear.readRequest = false;
  clear.holdOpen = 3s;
  plain.setScript(clear);
  EXPECT_EQ(http.downloadData("https://" + plain.address() + "/x", destination(), 0), 0);
  EXPECT_STATUS(code::kSecureChannelFailed, code::kHandshakeFailed);
  EXPECT_TRUE(log.contains("Erreur négociation TLS", "ERROR"));
  EXPECT_EQ(plain.connectionCount(), 1u);

  FaultServer silent;
  FaultScript script = FaultScript::closeAtOnce();
  script.readRequest = false;
  script.holdOpen = 5s;
  silent.setScript(script);
  config->setTORecvDef(300);
  EXPECT_EQ(http.downloadData("https://" + silent.address() + "/x", destination(), 0), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEtimedout);
}

TEST_F(CHttps, RequireHttpsRefusesPlainUrlsBeforeConnecting) {
  FaultServer plain;
  plain.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "in clear")));
  config->setRequireHttps(true);
  config->setUrl(("http://" + plain.address() + "/base").c_str());
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  EXPECT_EQ(http.downloadData(plain.address() + "/x", destination(), 0), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  EXPECT_EQ(log.count("Erreur URL sans https refusée (REQUIRE_HTTPS)"), 4u);
  EXPECT_EQ(plain.connectionCount(), 0u);

  startServer(ServerCertificateKind::kValid);
  EXPECT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
}

// The CONNECT request's bytes, and the proxy's refusals: its status, or for 500 a server it could
// not reach, as for a plain request.
TEST_F(CHttps, TheProxyIsAskedForATunnelAndItsRefusalIsReported) {
  FaultServer proxy;
  config->setProxy(proxy.address().c_str());
  config->setUserProxy("pu");
  config->setPswdProxy("pp");
  const struct {
    const char* answer;
    int32_t primary, secondary;
  } cases[] = {
      {"407 Proxy Authentication Required", code::kHttpStatus, 407},
      {"403 Forbidden", code::kHttpStatus, 403},
      {"500 Internal Server Error", code::kSocketError, platform::kWsaEhostdown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    proxy.setScript(FaultScript::answer(FaultScript::httpAnswer(c.answer, "refused")));
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(http.downloadData("https://srv.test:8443/base/x", destination(), 0), 0);
    EXPECT_STATUS(c.primary, c.secondary);
  }
  ASSERT_EQ(proxy.requests().size(), std::size(cases));
  EXPECT_EQ(proxy.requests()[0],
            "CONNECT srv.test:8443 HTTP/1.1\r\nHost: srv.test:8443\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)\r\n"
            "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

class CHttpsTinyProxy : public CHttps {
 protected:
  void SetUp() override {
    if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
    CHttps::SetUp();
    if (IsSkipped()) return;
    proxy = std::make_unique<TinyProxyServer>("proxyuser", "proxypass");
    config->setProxy(("http://" + proxy->address()).c_str());
    config->setUserProxy("proxyuser");
    config->setPswdProxy("proxypass");
  }
  std::unique_ptr<TinyProxyServer> proxy;
};

TEST_F(CHttpsTinyProxy, TheRequestGoesThroughTheTunnelWithBothCredentials) {
  startServer(ServerCertificateKind::kValid);
  std::string answerPath;
  ASSERT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 1) << proxy->log();
  EXPECT_EQ(testsupport::readFile(answerPath), "5.1;Version 5.1\n");
  ASSERT_EQ(http.downloadData(nginx.url("/base/files/part1.bin"), destination(), 0), 1);
  EXPECT_EQ(testsupport::readFile(destination()), kPart);
  const auto entries = nginx.waitForAccessLog(2);
  ASSERT_EQ(entries.size(), 2u);
  // The server reads the request as sent to it directly: the proxy saw only the CONNECT.
  EXPECT_EQ(entries[0].requestLine,
            "GET /base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.0 HTTP/1.1");
  EXPECT_EQ(entries[0].authorization, "Basic " + httptext::encodeCredentials("notes", "s3cret"));
  EXPECT_NE(proxy->log().find("CONNECT"), std::string::npos) << proxy->log();
}

TEST_F(CHttpsTinyProxy, ARefusedConnectGivesItsStatusAndReachesNoServer) {
  startServer(ServerCertificateKind::kValid);
  config->setPswdProxy("wrong");
  EXPECT_EQ(http.downloadData(nginx.url("/base/files/part1.bin"), destination(), 0), 0);
  EXPECT_STATUS(code::kHttpStatus, 401);  // tinyproxy refuses a proxy login with 401, not 407
  EXPECT_TRUE(log.contains("Erreur tunnel refusé par le proxy : -10001", "ERROR"));
  EXPECT_TRUE(nginx.accessLog().empty());
}

TEST_F(CHttpsTinyProxy, TheCertificateIsVerifiedThroughTheTunnel) {
  startServer(ServerCertificateKind::kExpired);
  EXPECT_EQ(http.downloadData(nginx.url("/base/files/part1.bin"), destination(), 0), 0);
  EXPECT_STATUS(code::kSecureChannelFailed, code::kCertificateExpired);
  EXPECT_TRUE(nginx.accessLog().empty());
}

}  // namespace
