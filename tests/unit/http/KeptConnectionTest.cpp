// Persistent connections: one client's requests over one connection to the real nginx; a kept
// connection that its server closed while it idled, opened again within the attempt; the answers
// after which the connection is closed; and the holder's own rules (the idle limit, another peer,
// an answer that leaves the connection unusable) on a socket whose peer the test holds.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UpdateServerFixture.h"
#include "http/KeptConnection.h"
#include "http/TcpStage.h"
#include "support/ClientIo.h"
#include "support/FaultServer.h"

namespace {

using namespace std::chrono_literals;
using ondravel::http::KeptConnection;
using testsupport::FaultScript;
using testsupport::FaultServer;

class KeptNginx : public UpdateServerFixture {};

TEST_F(KeptNginx, TwoHundredRequestsOfOneClientTravelOnOneConnection) {
  nginx.setKeepAlive(75, 10000);
  startServer();
  const std::string url = nginx.url("/base/files/part1.bin");
  CHttp http = client();
  constexpr int kRequests = 200;
  for (int i = 0; i < kRequests; ++i) ASSERT_TRUE(http.downloadData({url, {}}, {destination()}, 1).received) << i;
  EXPECT_EQ(testsupport::readFile(destination()), part());
  const std::vector<testsupport::AccessEntry> entries = nginx.waitForAccessLog(kRequests);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kRequests));
  std::set<int64_t> connections;
  for (const testsupport::AccessEntry& entry : entries) connections.insert(entry.connection);
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_EQ(entries.back().connectionRequest, kRequests);
}

TEST_F(KeptNginx, AServerThatClosesEveryConnectionGetsOneConnectionPerRequest) {
  nginx.setKeepAlive(0);
  startServer();
  const std::string url = nginx.url("/base/files/part1.bin");
  CHttp http = client();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(http.downloadData({url, {}}, {destination()}, 1).received) << i;
  std::set<int64_t> connections;
  for (const testsupport::AccessEntry& entry : nginx.waitForAccessLog(3)) connections.insert(entry.connection);
  EXPECT_EQ(connections.size(), 3u);
}

class KeptFaultServer : public HttpFixture {
 protected:
  std::string url() const { return "http://" + server.address() + "/part"; }
  FaultServer server;
};

// The server answers, then closes the connection the client keeps: the next request, of one
// attempt, meets the close before any byte of its answer and goes again on a new connection.
TEST_F(KeptFaultServer, AConnectionTheServerClosedWhileItIdledIsOpenedAgainWithoutAFailedAttempt) {
  server.setScripts({FaultScript::answer(FaultScript::httpAnswer("200 OK", "first")),
                     FaultScript::answer(FaultScript::httpAnswer("200 OK", "second"))});
  CHttp http = client();
  ASSERT_TRUE(http.downloadData({url(), {}}, {destination()}, 1).received);
  const CHttp::Transfer second = http.downloadData({url(), {}}, {destination()}, 1);
  ASSERT_TRUE(second.received);
  EXPECT_EQ(testsupport::readFile(destination()), "second");
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(server.connectionCount(), 2u);
  EXPECT_TRUE(log.contains("connexion gardée fermée par le pair", "INFO"));
  EXPECT_FALSE(log.contains("Erreur requête échouée", "ERROR"));
}

struct ClosingAnswer {
  const char* name;
  std::string answer;
  bool received;  // the first request succeeds
};

void PrintTo(const ClosingAnswer& row, std::ostream* out) { *out << row.name; }

class AnswerThatEndsTheConnection : public KeptFaultServer, public ::testing::WithParamInterface<ClosingAnswer> {};

// The server holds the first connection open after its answer: a client that kept it would send
// the next request there and never be answered. It closes the connection instead, and the next
// request goes on a new one.
TEST_P(AnswerThatEndsTheConnection, ClosesItAndTheNextRequestOpensANewOne) {
  config->setTORecv(500);
  config->setTORecvDef(500);
  server.setScripts(
      {FaultScript{{{0ms, GetParam().answer}}, 20s}, FaultScript::answer(FaultScript::httpAnswer("200 OK", "second"))});
  CHttp http = client();
  EXPECT_EQ(http.downloadData({url(), {}}, {destination()}, 1).received, GetParam().received);
  ASSERT_TRUE(http.downloadData({url(), {}}, {destination()}, 1).received);
  EXPECT_EQ(testsupport::readFile(destination()), "second");
  EXPECT_EQ(server.connectionCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerThatEndsTheConnection,
    ::testing::Values(
        ClosingAnswer{"ConnectionClose", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nfirst",
                      true},
        ClosingAnswer{"ConnectionCloseAmongOptions",
                      "HTTP/1.1 200 OK\r\nConnection: Upgrade, CLOSE\r\nContent-Length: 5\r\n\r\nfirst", true},
        ClosingAnswer{"Http10WithoutKeepAlive", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfirst", true},
        ClosingAnswer{"BytesAfterTheLastChunk",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n0\r\n\r\nXY", true},
        ClosingAnswer{"RefusedStatus", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nfirst", false},
        ClosingAnswer{"EntityLongerThanAnnounced", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nfirst", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The holder alone, its clock the test's: a connection to a listener of the test, whose accepted
// end tells whether the client closed it.
class KeptConnectionHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    auto stage = std::make_unique<ondravel::http::TcpStage>(testsupport::connectedSocket(listener.port, 1000));
    ASSERT_TRUE(stage->valid());
    peerEnd = testsupport::acceptConnection(listener.socket);
    ASSERT_TRUE(peerEnd.valid());
    connection = std::move(stage);
  }

  // Whether the client's end was closed: the accepted end reads the end of the stream.
  bool closedByClient() {
    if (!testsupport::readable(peerEnd.get(), 2000ms)) return false;
    char byte = 0;
    return ::recv(peerEnd.get(), &byte, 1, 0) == 0;
  }

  std::chrono::steady_clock::time_point now{};
  KeptConnection kept{KeptConnection::kIdleLimit, [this] { return now; }};
  KeptConnection::Peer peer{"127.0.0.1", 80, "127.0.0.1", 80, false, false};
  testsupport::LoopbackListener listener = testsupport::listenOnLoopback();
  testsupport::OwnedFd peerEnd;
  std::unique_ptr<Connection> connection;
};

struct HolderCase {
  const char* name;
  bool reusable;                   // what the reception left
  std::chrono::milliseconds idle;  // before the next request
  bool samePeer;                   // the next request's
  bool reused;                     // the next request takes the connection
};

void PrintTo(const HolderCase& row, std::ostream* out) { *out << row.name; }

class KeptConnectionRules : public KeptConnectionHolder, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(KeptConnectionRules, TheNextRequestTakesTheConnectionOrItIsClosed) {
  const HolderCase& row = GetParam();
  connection->setReusable(row.reusable);
  ASSERT_TRUE(kept.release(std::move(connection), peer));
  EXPECT_EQ(kept.holds(), row.reusable);
  now += row.idle;
  KeptConnection::Peer next = peer;
  if (!row.samePeer) next.serverHost = "other.test";
  const std::unique_ptr<Connection> taken = kept.take(next, 300, {});
  EXPECT_EQ(taken != nullptr, row.reused);
  EXPECT_FALSE(kept.holds());
  if (taken) {
    EXPECT_EQ(taken->receiveTimeout(), 300u);
    EXPECT_FALSE(testsupport::readable(peerEnd.get(), 0ms));
  } else {
    EXPECT_TRUE(closedByClient());
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, KeptConnectionRules,
                         ::testing::Values(HolderCase{"IdleBelowTheLimit", true, KeptConnection::kIdleLimit - 1ms, true,
                                                      true},
                                           HolderCase{"IdleForTheLimit", true, KeptConnection::kIdleLimit, true, false},
                                           HolderCase{"AnotherPeer", true, 0ms, false, false},
                                           HolderCase{"AnswerLeftItUnusable", false, 0ms, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptConnectionHolder, TheConnectionHeldIsClosedWhenTheHolderGoes) {
  {
    KeptConnection holder;
    connection->setReusable(true);
    ASSERT_TRUE(holder.release(std::move(connection), peer));
    EXPECT_TRUE(holder.holds());
    EXPECT_FALSE(testsupport::readable(peerEnd.get(), 0ms));
  }
  EXPECT_TRUE(closedByClient());
}

}  // namespace
