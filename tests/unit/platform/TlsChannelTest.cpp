// The TLS channel against the real nginx with certificates made by openssl for the test: a fetch
// over a verified channel, each certificate fault with its verification number, peers that do not
// speak TLS, and the time-out.
#include "platform/TlsChannel.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/CertificateFaults.h"
#include "support/FaultServer.h"
#include "support/Loopback.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;
using platform::TlsChannel;
using platform::TlsHandshakeResult;
using platform::TlsPeer;
using testsupport::CertificateFault;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::NginxServer;
using testsupport::NginxTls;
using testsupport::ServerCertificateKind;
using testsupport::TestCertificates;
using Outcome = TlsHandshakeResult::Outcome;

// An address rather than a name: the certificate is checked against it, and no server name is sent
// in the handshake.
constexpr const char* kLoopback = "127.0.0.1";
// Bounds the waits of a peer that answers: on a busy machine nginx's worker may be slow to
// take a connection, and only the tests of the time-out itself set a short one.
constexpr uint32_t kTimeoutMs = 30000;

// The channel returned has a connected TCP socket but no TLS yet; the caller runs the handshake.
// The time-out belongs to the socket, so it bounds the handshake as well as later receives.
TlsChannel connectedChannel(uint16_t port, uint32_t timeoutMs = kTimeoutMs) {
  return TlsChannel(testsupport::connectedSocket(port, timeoutMs));
}

// Everything the peer sends until it ends the channel (or the receive fails: then "" + the error).
std::string receiveAll(TlsChannel& channel) {
  std::string received;
  char buffer[4096];
  for (int32_t got; (got = channel.receive(buffer, sizeof buffer)) != 0;) {
    // The error text takes the place of the bytes gathered so far, so a cut answer cannot pass for
    // a whole one when the caller looks for the body.
    if (got < 0) return "receive failed: " + std::to_string(platform::getLastSocketError());
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

// "Connection: close" makes nginx end the channel after this one answer. On a kept-alive
// connection receiveAll would go on waiting for more instead of seeing the end.
std::string getRequest(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Gives each test its own certificates and its own nginx, which stays idle until startHttps is
// called. A test usually adds its files, starts the server, connects a channel to its port, runs
// the handshake and only then exchanges data. The access log afterwards shows what really reached
// nginx as a request.
class TlsChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no body sees m_certificates while
    // it is still null.
    if (!NginxServer::available() || !TestCertificates::available()) GTEST_SKIP() << "nginx or openssl missing";
    m_certificates = std::make_unique<TestCertificates>();
  }

  // An https nginx presenting the certificate of that kind.
  NginxServer& startHttps(ServerCertificateKind kind, const std::string& protocols = "TLSv1.2 TLSv1.3",
                          const std::string& ciphers = "HIGH:!aNULL") {
    const testsupport::ServerCertificate certificate = m_certificates->server(kind);
    // TLS is configured before the start, so that the server comes up with the certificate and the
    // protocols in place.
    m_nginx.enableTls(NginxTls{certificate.certificateFile, certificate.keyFile, protocols, ciphers});
    m_nginx.start();
    return m_nginx;
  }

  // The host is what the certificate must match, and the CA file is what it must chain to; an
  // empty CA file selects the system store. The result is passed on unchecked, since many tests
  // expect a failure.
  TlsHandshakeResult handshake(TlsChannel& channel, const std::string& host, const std::string& caFile) {
    return channel.handshake(TlsPeer{host, caFile});
  }

  std::string testCa() const { return m_certificates->caFile(); }

  // A pointer because the certificates are made only after SetUp has found openssl.
  std::unique_ptr<TestCertificates> m_certificates;
  NginxServer m_nginx;
};

// Numbered lines make every part of the text different, so a lost, repeated or swapped piece shows
// in the comparison. A TLS record carries at most 16 KiB, so these 300 KiB need at least 19 of
// them.
std::string sampleEntity() {
  std::string entity;
  for (int i = 0; entity.size() < 300 * 1024; ++i) entity += "line " + std::to_string(i) + "\n";
  return entity;
}

TEST_F(TlsChannelTest, FetchesAStaticFileOverAVerifiedChannel) {
  const std::string entity = sampleEntity();  // many records
  m_nginx.addFile("base/package.bin", entity);
  TlsChannel channel = connectedChannel(startHttps(ServerCertificateKind::kValid).port());

  const TlsHandshakeResult result = handshake(channel, kLoopback, testCa());
  ASSERT_TRUE(result.established()) << result.detail;
  EXPECT_EQ(result.verifyResult, 0);
  EXPECT_TRUE(channel.established());
  const std::string request = getRequest("/base/package.bin");
  ASSERT_TRUE(channel.sendAll(request.data(), request.size()));
  const std::string answer = receiveAll(channel);
  // rfind with position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
  // Guards the subtraction below: for an answer shorter than the entity the unsigned difference
  // would wrap round and substr would throw.
  ASSERT_GE(answer.size(), entity.size());
  EXPECT_EQ(answer.substr(answer.size() - entity.size()), entity);
  EXPECT_TRUE(channel.close());

  // nginx writes the log line when it has finished the request, which can be after the client has
  // read the answer, so the test waits for one entry.
  const auto log = m_nginx.waitForAccessLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, 200);
  EXPECT_EQ(log[0].serverName, "-");  // no SNI for an address
}

TEST_F(TlsChannelTest, ANameIsSentAsSniAndVerified) {
  m_nginx.addFile("index.html", "named");
  TlsChannel channel = connectedChannel(startHttps(ServerCertificateKind::kValid).port());

  // The socket is connected to the loopback address all the same; the name serves only for the
  // server name sent and for the check of the certificate.
  const TlsHandshakeResult result = handshake(channel, TestCertificates::kServerName, testCa());
  ASSERT_TRUE(result.established()) << result.detail;
  const std::string request = getRequest("/index.html");
  ASSERT_TRUE(channel.sendAll(request.data(), request.size()));
  // The blank line in the searched text ties the match to the start of the body, so the word in a
  // header would not do.
  EXPECT_NE(receiveAll(channel).find("\r\n\r\nnamed"), std::string::npos);
  EXPECT_TRUE(channel.close());
  const auto log = m_nginx.waitForAccessLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].serverName, TestCertificates::kServerName);
}

class CertificateFaultTest : public TlsChannelTest, public ::testing::WithParamInterface<CertificateFault> {};

TEST_P(CertificateFaultTest, IsRefusedWithItsVerificationResult) {
  // One case brings the kind of certificate, the host to verify, the CA file to use and the
  // verification number expected, so a new fault needs a new table entry and no new code.
  const CertificateFault& fault = GetParam();
  TlsChannel channel = connectedChannel(startHttps(fault.kind).port());

  const TlsHandshakeResult result = handshake(channel, fault.host, fault.caFile(*m_certificates));
  EXPECT_EQ(result.outcome, Outcome::kCertificateRefused) << result.detail;
  EXPECT_EQ(result.verifyResult, fault.verifyResult) << result.detail;
  // Zero here tells a refused certificate from a broken connection: the transport worked, and only
  // the verification said no.
  EXPECT_EQ(result.socketError, 0);
  EXPECT_FALSE(result.detail.empty());
  // Nothing goes over a refused channel.
  EXPECT_FALSE(channel.established());
  EXPECT_FALSE(channel.sendAll("GET", 3));
  // The refusal leaves the channel in the state it has before a handshake: sending gives "not
  // connected", though the TCP connection was made.
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEnotconn);
  EXPECT_TRUE(channel.close());
  EXPECT_TRUE(m_nginx.accessLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, CertificateFaultTest, ::testing::ValuesIn(testsupport::kCertificateFaults),
                         testsupport::certificateFaultName);

TEST_F(TlsChannelTest, TheSystemStoreIsUsedWithoutCaFileAndReplacedByOne) {
  // OpenSSL's default store, pointed at the test CA for this process.
  ASSERT_EQ(::setenv("SSL_CERT_FILE", testCa().c_str(), 1), 0);
  const uint16_t port = startHttps(ServerCertificateKind::kValid).port();

  TlsChannel systemStore = connectedChannel(port);
  const TlsHandshakeResult trusted = handshake(systemStore, kLoopback, "");
  EXPECT_TRUE(trusted.established()) << trusted.detail;
  EXPECT_TRUE(systemStore.close());

  TlsChannel replaced = connectedChannel(port);
  // SSL_CERT_FILE still names the right CA at this point. The refusal therefore shows that a given
  // CA file replaces the system store and is not added to it.
  const TlsHandshakeResult refused = handshake(replaced, kLoopback, m_certificates->otherCaFile());
  EXPECT_EQ(refused.outcome, Outcome::kCertificateRefused);
  EXPECT_EQ(refused.verifyResult, 20);
  ::unsetenv("SSL_CERT_FILE");
}

// Peers that never complete a TLS handshake: verification result 0, within the time-out.
TEST_F(TlsChannelTest, PeersThatSpeakNoAcceptableTlsFailTheHandshake) {
  NginxServer plain;
  plain.start();
  NginxServer oldTls;
  const testsupport::ServerCertificate certificate = m_certificates->server(ServerCertificateKind::kValid);
  // At its usual security levels a current OpenSSL may not offer TLS 1.1 at all. Level 0 lets this
  // server speak it, so that the version is what the channel turns down.
  oldTls.enableTls(NginxTls{certificate.certificateFile, certificate.keyFile, "TLSv1.1", "DEFAULT:@SECLEVEL=0"});
  oldTls.start();
  FaultServer garbage;
  garbage.setScript(FaultScript::unreadAnswer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", 3s));

  const struct {
    const char* what;
    uint16_t port;
    std::string host;
  } peers[] = {
      {"plain http", plain.port(), kLoopback},
      {"TLS 1.1 only", oldTls.port(), kLoopback},
      {"answers plain text at once", garbage.port(), kLoopback},
      {"no host to verify", plain.port(), ""},
  };
  for (const auto& peer : peers) {
    TlsChannel channel = connectedChannel(peer.port);
    const TlsHandshakeResult result = handshake(channel, peer.host, testCa());
    // These peers do answer, only not with acceptable TLS, so the outcome is a failed handshake
    // with socket error 0. A peer that says nothing gives kTransportFailed instead, as the test of
    // the silent peer shows.
    EXPECT_EQ(result.outcome, Outcome::kHandshakeFailed) << peer.what << ": " << result.detail;
    EXPECT_EQ(result.verifyResult, 0) << peer.what;
    EXPECT_EQ(result.socketError, 0) << peer.what;
    EXPECT_FALSE(result.detail.empty()) << peer.what;
    EXPECT_FALSE(channel.established()) << peer.what;
  }
}

TEST_F(TlsChannelTest, AnUnreadableCaFileFailsTheHandshake) {
  TlsChannel channel = connectedChannel(startHttps(ServerCertificateKind::kValid).port());
  const TlsHandshakeResult result = handshake(channel, kLoopback, m_certificates->caFile() + ".missing");
  EXPECT_EQ(result.outcome, Outcome::kHandshakeFailed);
  EXPECT_EQ(result.verifyResult, 0);
  // The detail has to name the CA file: the outcome and the verification number are the same as
  // for a peer without TLS, so only this text tells a caller that its own setting is at fault.
  EXPECT_NE(result.detail.find("CA file"), std::string::npos) << result.detail;
  EXPECT_TRUE(m_nginx.accessLog().empty());
}

TEST_F(TlsChannelTest, ASilentPeerFailsTheHandshakeWithTheTimeOut) {
  FaultServer silent;
  silent.setScript(FaultScript::silent(10s));

  // 200 ms against 10 s of silence: the channel's own time-out has to end the handshake long
  // before the peer does anything.
  TlsChannel channel = connectedChannel(silent.port(), 200);
  const TlsHandshakeResult result = handshake(channel, kLoopback, testCa());
  EXPECT_EQ(result.outcome, Outcome::kTransportFailed) << result.detail;
  // The error is given twice, in the result and as the last socket error, and both have to agree
  // for callers that read only one of them.
  EXPECT_EQ(result.socketError, platform::kWsaEtimedout);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);
  EXPECT_EQ(result.verifyResult, 0);
  EXPECT_TRUE(channel.close());
}

// The socket's receive time-out, or the deadline the caller gives a receive (as the reception does
// to write a stalled part's bytes out).
TEST_F(TlsChannelTest, AReceiveTimeOutLeavesTheChannelUsable) {
  m_nginx.addFile("late.txt", "after the wait");
  const uint16_t port = startHttps(ServerCertificateKind::kValid).port();
  // Each way has one short limit of 300 ms. In the second the socket itself would wait 30 s, so
  // only the deadline can end the receive in time.
  const struct {
    const char* what;
    uint32_t socketTimeoutMs;
    uint32_t receiveDeadlineMs;  // 0: none
  } ways[] = {{"the socket's time-out", 300, 0}, {"the receive's deadline", kTimeoutMs, 300}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    TlsChannel channel = connectedChannel(port, way.socketTimeoutMs);
    ASSERT_TRUE(handshake(channel, kLoopback, testCa()).established());

    char byte = 0;
    EXPECT_EQ(channel.receive(&byte, 1, platform::deadlineAfter(way.receiveDeadlineMs)),
              -1);  // nginx waits for a request
    EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);
    const std::string request = getRequest("/late.txt");
    // The request goes out on the same channel without a new handshake. A complete answer shows
    // that the expired receive lost neither the TLS state nor any bytes.
    ASSERT_TRUE(channel.sendAll(request.data(), request.size()));
    EXPECT_NE(receiveAll(channel).find("\r\n\r\nafter the wait"), std::string::npos);
    EXPECT_TRUE(channel.close());
  }
}

// openssl's own server, killed by a signal, sends no close_notify: the answer is cut, not complete.
// Its input is a pipe that stays open, since at the end of its input it would end the channel.
TEST_F(TlsChannelTest, APeerThatDropsTheConnectionWithoutEndingTheChannelFailsTheReceive) {
  const testsupport::ServerCertificate certificate = m_certificates->server(ServerCertificateKind::kValid);
  testsupport::TempDir dir;
  // The port is picked before the server exists, because s_server has to be told it on its command
  // line.
  const uint16_t port = testsupport::freeLoopbackPort();
  testsupport::ChildProcess server;
  server.start({"/bin/sh", "-c",
                std::string("sleep 60 | ") + TestCertificates::kProgram +
                    " s_server -quiet -accept 127.0.0.1:" + std::to_string(port) + " -cert '" +
                    certificate.certificateFile + "' -key '" + certificate.keyFile + "'"},
               dir.sub("s_server.out"));
  // The shell starts the server in the background of the test, so connecting at once could come
  // too early. On failure the server's own output is shown.
  ASSERT_TRUE(testsupport::waitForListener(port, 10s)) << testsupport::readFile(dir.sub("s_server.out"));
  TlsChannel channel = connectedChannel(port);
  ASSERT_TRUE(handshake(channel, kLoopback, testCa()).established());

  server.stop();
  // Clears the number left by earlier calls, so that the one checked below can only come from this
  // receive.
  platform::setLastSocketError(0);
  char buffer[64];
  // The receive must give -1 and not 0: a TCP connection that ends without close_notify may have
  // been cut anywhere, and a 0 would make a shortened answer look complete.
  EXPECT_EQ(channel.receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEconnreset) << platform::getLastSocketErrorDetail();
  // After such an end the channel no longer counts as established, yet it can still be closed
  // without an error.
  EXPECT_FALSE(channel.established());
  EXPECT_TRUE(channel.close());
}

TEST_F(TlsChannelTest, NothingGoesBeforeTheHandshakeAndItRunsOnce) {
  TlsChannel channel = connectedChannel(startHttps(ServerCertificateKind::kValid).port());
  char byte = 0;
  // The TCP connection is already up here, but bytes must not pass outside TLS, so both directions
  // report "not connected".
  EXPECT_EQ(channel.receive(&byte, 1), -1);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEnotconn);
  EXPECT_FALSE(channel.sendAll("x", 1));
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEnotconn);

  ASSERT_TRUE(handshake(channel, kLoopback, testCa()).established());
  // The second call fails through its result alone. It must not disturb the session in use, which
  // is why the channel's own state is checked next.
  const TlsHandshakeResult again = handshake(channel, kLoopback, testCa());
  EXPECT_FALSE(again.established());
  EXPECT_TRUE(channel.established());  // the first handshake's channel stays
  EXPECT_TRUE(channel.close());
  EXPECT_FALSE(channel.established());

  TlsChannel taker = std::move(channel);  // a moved-from channel has no socket
  EXPECT_FALSE(channel.sendAll("x", 1));
  // "Not a socket" differs from the "not connected" given before the handshake: a caller can tell
  // a channel that has lost its socket from one that has yet to run TLS.
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEnotsock);
}

}  // namespace
