// Every wait of a request is bounded and a stop request ends it: a connect that is never
// answered, a header trickled past the receive time-out, an entity below the transfer-rate floor,
// and a stop during the connect, the header or the entity.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HttpFixture.h"
#include "http/Connection.h"
#include "http/TransferPace.h"
#include "platform/Socket.h"
#include "support/FaultServer.h"
#include "support/FullListener.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::FullListener;
using Clock = TransferPace::Clock;

// The header at once, then the entity a byte at a time, a pause before each.
FaultScript trickledEntity(const std::string& header, const std::string& entity, std::chrono::milliseconds pause) {
  FaultScript script = FaultScript::answer(header);
  for (char byte : entity) script.steps.push_back({pause, std::string(1, byte)});
  return script;
}

// ---------------------------------------------------------------------------------------------
// The rate floor, on a clock of its own

TEST(TransferPaceTest, AWindowBelowTheFloorFailsAndOneAtItPasses) {
  const Clock::time_point start{};
  struct Row {
    const char* name;
    uint32_t floor, windowMs;
    std::vector<std::pair<size_t, int>> takes;  // bytes, at ms from the start
    bool kept;
  };
  const Row rows[] = {
      {"below the floor over a whole window", 1000, 1000, {{100, 200}, {100, 1000}}, false},
      {"at the floor", 1000, 1000, {{500, 200}, {500, 1000}}, true},
      {"slow, yet the window has not ended", 1000, 1000, {{1, 200}, {1, 999}}, true},
      {"each window judged alone", 1000, 1000, {{5000, 1000}, {10, 1500}, {10, 2000}}, false},
      {"a long silence counts over its whole length", 1000, 1000, {{1500, 3000}}, false},
      {"no floor", 0, 1000, {{1, 5000}}, true},
      {"no window", 1000, 0, {{1, 5000}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TransferPace pace(row.floor, row.windowMs, start);
    bool kept = true;
    for (const auto& [bytes, at] : row.takes) kept = pace.take(bytes, start + std::chrono::milliseconds(at)) && kept;
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(pace.fellBelow(), !row.kept);
  }
}

TEST(TransferPaceTest, OnceBelowItStaysBelow) {
  const Clock::time_point start{};
  TransferPace pace(1000, 100, start);
  EXPECT_FALSE(pace.take(1, start + 200ms));
  EXPECT_FALSE(pace.take(1000000, start + 300ms));
  // The window judged is the one that ended just before the bytes at 200 ms: none came in it.
  EXPECT_EQ(pace.windowBytes(), 0);
  EXPECT_EQ(pace.windowMs(), 100);
}

// ---------------------------------------------------------------------------------------------
// Through the transport

class Waits : public HttpFixture {
 protected:
  std::string url(uint16_t port) const { return "http://127.0.0.1:" + std::to_string(port) + "/f"; }
  FaultServer server;
};

TEST_F(Waits, AConnectNeverAnsweredFailsWith10060WithinItsTimeOut) {
  FullListener listener;
  platform::Socket socket = platform::Socket::openTcp();
  EXPECT_FALSE(socket.connect(testsupport::loopbackIp(), listener.port(), 300));
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);

  config->setTORecv(300);
  config->setTORecvDef(300);
  EXPECT_EQ(downloadOnce(url(listener.port()), destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEtimedout);
  EXPECT_TRUE(log.contains("Erreur connect : 10060"));
}

// Rows through one request each; the receive time-out of the attempt is 500 ms.
struct SlowCase {
  const char* name;
  FaultScript script;
  uint32_t floor, windowMs;
  Outcome status;
  const char* logged;
};

TEST_F(Waits, SlowPeersFailWith10060AndAPeerAboveTheFloorIsRead) {
  const std::string lengthHeader = "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n";
  const std::string chunkedHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string closeHeader = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string entity(30, 'e');
  const Outcome slow = Outcome::failure(code::kSocketError, platform::kWsaEtimedout);
  const SlowCase cases[] = {
      // Each receive of the header comes within the time-out, the whole header does not.
      {"header trickled", FaultScript::slow("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1, 100ms), 0, 0, slow,
       "Erreur de recv2 10060"},
      {"length entity below the floor", trickledEntity(lengthHeader, entity, 50ms), 1000, 400, slow,
       "Erreur débit trop faible"},
      {"chunked entity below the floor", trickledEntity(chunkedHeader, "1e\r\n" + entity + "\r\n0\r\n\r\n", 50ms), 1000,
       400, slow, "Erreur débit trop faible"},
      {"close-delimited entity below the floor", trickledEntity(closeHeader, entity, 50ms), 1000, 400, slow,
       "Erreur débit trop faible"},
      {"the same entity without a floor", trickledEntity(lengthHeader, entity, 20ms), 0, 400, Outcome::success(),
       "Get : SUCCES"},
      {"the same entity above the floor", trickledEntity(lengthHeader, entity, 20ms), 10, 400, Outcome::success(),
       "Get : SUCCES"},
  };
  for (const SlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    config->setTORecv(500);
    config->setTORecvDef(500);
    config->setTransferRateFloor(c.floor);
    config->setTransferRateWindow(c.windowMs);
    server.setScript(c.script);
    log.clear();
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(downloadOnce(url(server.port()), destination()), c.status.ok() ? 1 : 0);
    EXPECT_STATUS(c.status.primary, c.status.secondary);
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
  }
}

// ---------------------------------------------------------------------------------------------
// A stop during the request

class StopDuringRequest : public Waits {
 protected:
  void SetUp() override {
    Waits::SetUp();
    // Only the stop can end these requests early.
    config->setTORecv(60000);
    config->setTORecvDef(60000);
  }

  // The request on a thread of its own, as the download thread makes it; the stop is requested
  // once ready() says so (bounded). The transfer, once the request has ended.
  template <typename Ready>
  CHttp::Transfer stopOnce(uint16_t port, Ready ready) {
    std::thread stopper([this, ready] {
      const auto deadline = Clock::now() + 20s;
      while (!ready() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
      m_stop = true;
    });
    const CHttp::Transfer transfer =
        client().downloadData({url(port), [this] { return m_stop.load(); }}, {destination()});
    stopper.join();
    return transfer;
  }

  void expectStopped(const CHttp::Transfer& transfer) {
    EXPECT_TRUE(transfer.stopped);
    EXPECT_FALSE(transfer.received);
    EXPECT_FALSE(transfer.published);
    EXPECT_EQ(transfer.outcome, Connection::kStopped);
    // A stop is no failure: the record shows none.
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    EXPECT_TRUE(log.contains("requête abandonnée : arrêt demandé"));
  }

  std::atomic<bool> m_stop{false};
};

TEST_F(StopDuringRequest, DuringTheEntityTheRequestEndsAndKeepsWhatCame) {
  const std::string entity(4u << 20, 'p');
  const std::string answer = FaultScript::httpAnswer("200 OK", entity);
  // 4 MiB in 4 KiB pieces, 10 ms apart: about ten seconds to send.
  server.setScript(FaultScript::slow(answer, 4096, 10ms));
  const CHttp::Transfer transfer =
      stopOnce(server.port(), [this] { return testsupport::readFile(destination()).size() >= 8192; });
  expectStopped(transfer);
  // Given up while the server still had most of the answer to send; no other attempt.
  EXPECT_LT(server.bytesSent(), answer.size() / 2);
  EXPECT_EQ(server.connectionCount(), 1u);
  const std::string kept = testsupport::readFile(destination());
  EXPECT_GE(kept.size(), 8192u);
  EXPECT_EQ(kept, entity.substr(0, kept.size()));
}

// A few bytes, then a stall far longer than the file's buffer may hold them: they show in the
// file while the stall lasts, before the stop ends the request.
TEST_F(StopDuringRequest, APartThatStallsShowsWhatCameOfItInItsFileWhileItStalls) {
  const std::string entity = "first bytes of a slow part";
  const std::string answer = FaultScript::httpAnswer("200 OK", entity + std::string(1000, 'r'));
  FaultScript script = FaultScript::pieces(answer.substr(0, answer.size() - 1000), {answer.size() - 1010}, 200ms);
  script.holdOpen = 60000ms;
  server.setScript(script);
  std::atomic<bool> shownWhileStalled{false};
  const CHttp::Transfer transfer = stopOnce(server.port(), [&] {
    // The stall has begun once the server has sent all it sends.
    if (server.bytesSent() != answer.size() - 1000) return false;
    shownWhileStalled = testsupport::readFile(destination()) == entity;
    return shownWhileStalled.load();
  });
  EXPECT_TRUE(shownWhileStalled);
  expectStopped(transfer);
  EXPECT_EQ(testsupport::readFile(destination()), entity);
}

TEST_F(StopDuringRequest, DuringTheWaitForTheHeaderTheRequestEnds) {
  FaultScript silent = FaultScript::closeAtOnce();
  silent.holdOpen = 30000ms;
  server.setScript(silent);
  const CHttp::Transfer transfer = stopOnce(server.port(), [this] { return server.connectionCount() == 1; });
  expectStopped(transfer);
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_FALSE(log.contains("erreur de recv1"));
}

TEST_F(StopDuringRequest, DuringTheConnectTheRequestEndsWithoutProbingTheServer) {
  testsupport::ReachabilityResponder internet;
  config->setPingHost(internet.address());
  FullListener listener;
  std::atomic<int> asked{0};
  const CHttp::Transfer transfer = stopOnce(listener.port(), [&asked] { return ++asked > 20; });
  expectStopped(transfer);
  EXPECT_FALSE(log.contains("Erreur connect"));
  EXPECT_EQ(internet.requestCount(), 0u);
}

}  // namespace
