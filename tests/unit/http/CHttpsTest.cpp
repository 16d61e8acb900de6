// The transport over https against the real nginx with certificates made by openssl for the test:
// agent answers and parts over a verified channel, each refused certificate with its code, the
// handshakes that fail, REQUIRE_HTTPS, and tinyproxy's CONNECT tunnel with its credentials.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "UpdateServerFixture.h"
#include "support/CertificateFaults.h"
#include "support/FaultServer.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CertificateFault;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::NginxTls;
using testsupport::ServerCertificateKind;
using testsupport::TestCertificates;

// Runs the client's https path from configuration to received file against a local nginx, a
// scripted server or a proxy. The set-up makes the certificates and hands the client their CA
// file; a test then chooses which certificate nginx presents, and sets the configuration before it
// asks, because a client takes its settings when it is made. Results are read from both ends: the
// file and the pair of status codes on the client's side, the access log or the connection count
// on the server's. The second view shows that a refused channel carried no request.
class CHttps : public UpdateServerFixture {
 protected:
  void SetUp() override {
    if (!TestCertificates::available()) GTEST_SKIP() << "openssl is not installed";
    UpdateServerFixture::SetUp();
    // A skip inside the base SetUp returns from that function alone, so it has to be looked for
    // here; otherwise the set-up would go on for a test that will not run.
    if (IsSkipped()) return;
    certificates = std::make_unique<TestCertificates>();
    // config is null until HttpFixture's SetUp has run, so this must follow the base call.
    config->setCaFile(certificates->caFile());
    nginx.addFile("base/files/large.bin", largeEntity());
  }

  // Starts the server over https only, presenting the certificate of that kind.
  void startServer(ServerCertificateKind kind) {
    const testsupport::ServerCertificate certificate = certificates->server(kind);
    nginx.enableTls(NginxTls{certificate.certificateFile, certificate.keyFile});
    // The one-argument startServer hides the base's, hence the qualified call. TLS is enabled
    // first so that the server starts with it.
    UpdateServerFixture::startServer();
  }

  static std::string largeEntity() {
    std::string entity;
    // Numbered lines make each stretch of the entity different, so a lost, repeated or misplaced
    // block fails the comparison. The loop stops with the line that reaches 204800 bytes; as a TLS
    // record holds at most 16384 bytes of data, the entity needs at least 13 records.
    for (int i = 0; entity.size() < 200 * 1024; ++i) entity += "line " + std::to_string(i) + "\n";
    return entity;
  }

  std::unique_ptr<TestCertificates> certificates;
};

TEST_F(CHttps, AgentAnswerAndPartsArriveOverAVerifiedChannel) {
  startServer(ServerCertificateKind::kValid);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // check. The transfers below could succeed in clear too, so the scheme is settled first.
  ASSERT_EQ(nginx.url().rfind("https://127.0.0.1:", 0), 0u);
  ASSERT_TRUE(askVersionList("5.0").received) << nginx.errorLog();
  EXPECT_EQ(testsupport::readFile(destination()), "5.1;Version 5.1\n");
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  ASSERT_EQ(downloadOnce(nginx.url("/base/files/part1.bin"), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), part());
  ASSERT_EQ(downloadOnce(nginx.url("/base/files/large.bin"), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), largeEntity());

  // nginx logs a request when it has finished with it, which may be after the client has read the
  // answer, so the lines are waited for. The size is asserted before any entry is indexed.
  const auto entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].requestLine, kAgentRequestAfter50);
  EXPECT_EQ(entries[0].authorization, serverAuthorization());
  EXPECT_EQ(entries[0].serverName, "-");  // an address: no SNI
  for (const auto& entry : entries) EXPECT_EQ(entry.status, 200);
}

TEST_F(CHttps, ANameIsSentAsSniAndVerified) {
  startServer(ServerCertificateKind::kValid);
  resolver.addHost(TestCertificates::kServerName, "127.0.0.1");
  // Built by hand, as nginx.url() gives the address and an address is not sent as SNI. The
  // resolver's entry leads the name back to the local nginx.
  const std::string url =
      "https://" + std::string(TestCertificates::kServerName) + ":" + std::to_string(nginx.port()) + "/base";
  config->setUrl(url.c_str());
  ASSERT_TRUE(askVersionList("5.1").received);
  // No version follows 5.1: the list is a lone newline, which still counts as an answer received.
  EXPECT_EQ(testsupport::readFile(destination()), "\n");
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].serverName, TestCertificates::kServerName);
}

// Each row gives the certificate to present, the host name to ask for, the CA file to trust and
// the verification result expected.
class CHttpsRefused : public CHttps, public ::testing::WithParamInterface<CertificateFault> {};

// Nothing is sent over a channel whose certificate is refused, and no attempt ever goes in clear.
TEST_P(CHttpsRefused, GivesTheVerificationResultAndSendsNothing) {
  const CertificateFault& refused = GetParam();
  startServer(refused.kind);
  resolver.addHost(refused.host, "127.0.0.1");
  // Replaces the CA file set in SetUp, so that a row can vary what the client trusts as well as
  // what the server presents.
  config->setCaFile(refused.caFile(*certificates));
  config->setUrl(("https://" + std::string(refused.host) + ":" + std::to_string(nginx.port()) + "/base").c_str());
  EXPECT_FALSE(askVersionList("5.0").received);
  EXPECT_STATUS(code::kSecureChannelFailed, refused.verifyResult);
  // One line for each of the request's three attempts: a refused certificate is tried again like
  // another failure.
  EXPECT_EQ(log.count("Erreur certificat du serveur refusé : " + std::to_string(refused.verifyResult)), 3u);
  EXPECT_TRUE(nginx.accessLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, CHttpsRefused, ::testing::ValuesIn(testsupport::kCertificateFaults),
                         testsupport::certificateFaultName);

// A server that speaks no TLS gives (-10003, 0); one that says nothing, the time-out.
TEST_F(CHttps, AHandshakeThatFailsOrTimesOutGivesItsCode) {
  FaultServer plain;
  // The client reads "HTTP/1.1 200 OK" where a TLS record should start, so the handshake fails on
  // the bytes and not on the time-out.
  plain.setScript(FaultScript::unreadAnswer(FaultScript::httpAnswer("200 OK", "in clear"), 3s));
  EXPECT_EQ(downloadOnce("https://" + plain.address() + "/x", destination()), 0);
  EXPECT_STATUS(code::kSecureChannelFailed, code::kHandshakeFailed);
  EXPECT_TRUE(log.contains("Erreur négociation TLS", "ERROR"));
  EXPECT_EQ(plain.connectionCount(), 1u);

  FaultServer silent;
  silent.setScript(FaultScript::silent(5s));
  // Lowered only now, for the client the next downloadOnce makes: 300 ms run out well before the
  // server's 5 s of silence. The result is a socket error, not a secure channel failure.
  config->setTORecv(300);
  config->setTORecvDef(300);
  EXPECT_EQ(downloadOnce("https://" + silent.address() + "/x", destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEtimedout);
}

TEST_F(CHttps, RequireHttpsRefusesPlainUrlsBeforeConnecting) {
  FaultServer plain;
  plain.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "in clear")));
  config->setRequireHttps(true);
  config->setUrl(("http://" + plain.address() + "/base").c_str());
  EXPECT_FALSE(askVersionList("5.0").received);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  // An address without any scheme is refused like an http URL.
  EXPECT_EQ(downloadOnce(plain.address() + "/x", destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  // Three attempts of the version list and the single one of downloadOnce: 3 + 1 = 4.
  EXPECT_EQ(log.count("Erreur URL sans https refusée (REQUIRE_HTTPS)"), 4u);
  EXPECT_EQ(plain.connectionCount(), 0u);

  // REQUIRE_HTTPS is still on, so this shows that it lets https through and that a success
  // replaces the refusal's status.
  startServer(ServerCertificateKind::kValid);
  EXPECT_TRUE(askVersionList("5.0").received);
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
    // Clears the previous case's codes, so that those checked come from this request.
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(downloadOnce("https://srv.test:8443/base/x", destination()), 0);
    EXPECT_STATUS(c.primary, c.secondary);
  }
  ASSERT_EQ(proxy.requests().size(), std::size(cases));
  // Compared whole, so a path or an Authorization field meant for the server would fail here: the
  // proxy learns only the host and port, and its own credentials.
  EXPECT_EQ(proxy.requests()[0],
            "CONNECT srv.test:8443 HTTP/1.1\r\nHost: srv.test:8443\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)\r\n"
            "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

using CHttpsTinyProxy = ThroughTinyProxy<CHttps>;

TEST_F(CHttpsTinyProxy, TheRequestGoesThroughTheTunnelWithBothCredentials) {
  startServer(ServerCertificateKind::kValid);
  ASSERT_TRUE(askVersionList("5.0").received) << proxy->log();
  EXPECT_EQ(testsupport::readFile(destination()), "5.1;Version 5.1\n");
  ASSERT_EQ(downloadOnce(nginx.url("/base/files/part1.bin"), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), part());
  const auto entries = nginx.waitForAccessLog(2);
  ASSERT_EQ(entries.size(), 2u);
  // The server reads the request as sent to it directly: the proxy saw only the CONNECT.
  EXPECT_EQ(entries[0].requestLine, kAgentRequestAfter50);
  EXPECT_EQ(entries[0].authorization, serverAuthorization());
  // Without this check the test would also pass over a direct connection to nginx.
  EXPECT_NE(proxy->log().find("CONNECT"), std::string::npos) << proxy->log();
}

// One CONNECT opens the tunnel, and the TLS channel inside it carries every later request.
TEST_F(CHttpsTinyProxy, TheTunnelAndItsChannelStayOpenForTheNextRequests) {
  // Room for 1000 requests on a connection, so nginx does not close it during the 20 sent here.
  nginx.setKeepAlive(75, 1000);
  startServer(ServerCertificateKind::kValid);
  // One client for all the requests, since the client holds the open connection; downloadOnce
  // would make a new one, and a new tunnel, each time.
  CHttp http = client();
  constexpr int kRequests = 20;
  for (int i = 0; i < kRequests; ++i)
    ASSERT_TRUE(http.downloadData({nginx.url("/base/files/part1.bin"), {}}, {destination()}, 1).received) << i;
  EXPECT_EQ(testsupport::readFile(destination()), part());
  const auto entries = nginx.waitForAccessLog(kRequests);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kRequests));
  for (const testsupport::AccessEntry& entry : entries) EXPECT_EQ(entry.connection, entries.front().connection);
  EXPECT_EQ(entries.back().connectionRequest, kRequests);
  // tinyproxy logs each request it reads as "Request (file descriptor N): CONNECT host:port ...".
  const std::string proxyLog = proxy->log();
  // The second search starts one character past the first match, so anything it finds is a second
  // tunnel.
  const size_t firstConnect = proxyLog.find("): CONNECT ");
  ASSERT_NE(firstConnect, std::string::npos) << proxyLog;
  EXPECT_EQ(proxyLog.find("): CONNECT ", firstConnect + 1), std::string::npos) << proxyLog;
}

TEST_F(CHttpsTinyProxy, ARefusedConnectGivesItsStatusAndReachesNoServer) {
  startServer(ServerCertificateKind::kValid);
  config->setPswdProxy("wrong");
  EXPECT_EQ(downloadOnce(nginx.url("/base/files/part1.bin"), destination()), 0);
  EXPECT_STATUS(code::kHttpStatus, 401);  // tinyproxy refuses a proxy login with 401, not 407
  EXPECT_TRUE(log.contains("Erreur tunnel refusé par le proxy : -10001", "ERROR"));
  EXPECT_TRUE(nginx.accessLog().empty());
}

// The proxy only relays bytes, so the certificate judged is nginx's own, and an expired one is
// refused before any request enters the tunnel.
TEST_F(CHttpsTinyProxy, TheCertificateIsVerifiedThroughTheTunnel) {
  startServer(ServerCertificateKind::kExpired);
  EXPECT_EQ(downloadOnce(nginx.url("/base/files/part1.bin"), destination()), 0);
  EXPECT_STATUS(code::kSecureChannelFailed, code::kCertificateExpired);
  EXPECT_TRUE(nginx.accessLog().empty());
}

}  // namespace
