// Signals delivered to the thread that talks to the server (a host's Ctrl-C handler, SIGCHLD, a
// profiler's SIGPROF) fail neither a connect, nor a send, nor a receive, and do not stretch the
// receive time-out. The handler is installed without SA_RESTART, so every blocking call that a
// signal hits returns EINTR.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HttpFixture.h"
#include "platform/Socket.h"
#include "support/FaultServer.h"
#include "support/FullListener.h"
#include "support/Loopback.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::FullListener;

std::atomic<int> g_delivered{0};
void countSignal(int) { g_delivered.fetch_add(1, std::memory_order_relaxed); }

// A handler as a host installs one: no SA_RESTART. The previous action comes back at the end.
class SignalHandler {
 public:
  SignalHandler() {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(kSignal, &action, &m_previous);
  }
  ~SignalHandler() { sigaction(kSignal, &m_previous, nullptr); }
  SignalHandler(const SignalHandler&) = delete;
  SignalHandler& operator=(const SignalHandler&) = delete;
  static constexpr int kSignal = SIGUSR1;

 private:
  struct sigaction m_previous {};
};

// Sends the signal to one thread every millisecond until stopped, or until it has sent the most
// it may (then exhausted() tells that the storm ran out before the call under test ended).
class SignalStorm {
 public:
  explicit SignalStorm(pthread_t target, int most = 20000)
      : m_thread([this, target, most] {
          for (int sent = 0; !m_stop.load(); ++sent) {
            if (sent == most) {
              m_exhausted = true;
              return;
            }
            pthread_kill(target, SignalHandler::kSignal);
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~SignalStorm() { stop(); }
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool exhausted() const { return m_exhausted.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_exhausted{false};
  std::thread m_thread;
};

// Accepts one connection, waits, then reads it to its end and counts the bytes.
class SlowReader {
 public:
  explicit SlowReader(std::chrono::milliseconds wait) {
    m_thread = std::thread([this, wait] {
      const testsupport::OwnedFd client = testsupport::acceptConnection(m_listener.socket);
      if (!client.valid()) return;
      // Bounded: a client that never closes is cut after 20 s of silence.
      const timeval limit{20, 0};
      ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::this_thread::sleep_for(wait);
      char chunk[65536];
      for (ssize_t n; (n = ::recv(client.get(), chunk, sizeof chunk, 0)) > 0;) m_total += static_cast<size_t>(n);
    });
  }
  ~SlowReader() {
    if (m_thread.joinable()) m_thread.join();
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;
  uint16_t port() const { return m_listener.port; }
  // Every byte read, once the client has closed.
  size_t total() {
    m_thread.join();
    return m_total;
  }

 private:
  testsupport::LoopbackListener m_listener = testsupport::listenOnLoopback(1);
  size_t m_total = 0;
  std::thread m_thread;
};

class InterruptedCalls : public HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    g_delivered = 0;
  }
  SignalHandler handler;
};

TEST_F(InterruptedCalls, AConnectThatASignalInterruptsStillConnects) {
  FullListener listener;
  std::thread makeRoom([&listener] {
    std::this_thread::sleep_for(200ms);
    listener.acceptOne();
  });
  platform::Socket socket = platform::Socket::openTcp();
  bool connected = false;
  {
    SignalStorm storm(pthread_self());
    connected = socket.connect(testsupport::loopbackIp(), listener.port());
  }
  makeRoom.join();
  EXPECT_TRUE(connected) << platform::getLastSocketError();
  EXPECT_GT(g_delivered.load(), 0);
  EXPECT_TRUE(socket.sendAll("x", 1));
}

TEST_F(InterruptedCalls, ASendThatASignalInterruptsSendsEveryByte) {
  // Far more than the socket buffers hold: the send blocks until the late reader drains it.
  const size_t size = 8 * 1024 * 1024;
  SlowReader reader(300ms);
  platform::Socket socket = platform::Socket::openTcp();
  ASSERT_TRUE(socket.connect(testsupport::loopbackIp(), reader.port()));
  bool sent = false;
  {
    SignalStorm storm(pthread_self());
    sent = socket.sendAll(std::string(size, 's').data(), size);
  }
  EXPECT_TRUE(sent) << platform::getLastSocketError();
  ASSERT_TRUE(socket.close());
  EXPECT_EQ(reader.total(), size);
  EXPECT_GT(g_delivered.load(), 0);
}

TEST_F(InterruptedCalls, AReceiveTimeOutRunsFromTheCallWhateverSignalsArrive) {
  FaultServer server;
  server.setScript(FaultScript::silent(30000ms));
  platform::Socket socket = platform::Socket::openTcp();
  ASSERT_TRUE(socket.connect(testsupport::loopbackIp(), server.port()));
  ASSERT_TRUE(socket.setReceiveTimeout(300));
  char byte = 0;
  SignalStorm storm(pthread_self());
  EXPECT_EQ(socket.receive(&byte, 1), -1);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);
  // Restarted at each signal, the time-out would only have run out once the storm had.
  EXPECT_FALSE(storm.exhausted());
  storm.stop();
  EXPECT_GT(g_delivered.load(), 0);
  ASSERT_TRUE(socket.close());
}

// The whole request on a thread of its own, as the download thread makes it, the signals aimed
// at that thread while the server answers in slow pieces.
TEST_F(InterruptedCalls, ASlowAnswerArrivesWholeThroughASignalStorm) {
  const std::string entity(20000, 'e');
  FaultServer server;
  server.setScript(FaultScript::pieces(FaultScript::httpAnswer("200 OK", entity), {5, 40, 3000, 12000}, 150ms));
  config->setTORecv(5000);
  config->setTORecvDef(5000);
  std::atomic<bool> finished{false};
  int32_t result = -1;
  std::thread download([&] {
    result = downloadOnce("http://" + server.address() + "/slow", destination());
    finished = true;
  });
  {
    // The thread's id stays valid until it is joined: the storm ends before that.
    SignalStorm storm(download.native_handle());
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!finished && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  }
  download.join();
  EXPECT_EQ(result, 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(testsupport::readFile(destination()), entity);
  EXPECT_GT(g_delivered.load(), 0);
}

}  // namespace
