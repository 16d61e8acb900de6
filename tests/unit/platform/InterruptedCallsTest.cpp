// Signals delivered to the thread that talks to the server (a host's Ctrl-C handler, SIGCHLD, a
// profiler's SIGPROF) fail neither a connect, nor a send, nor a receive, and do not stretch the
// receive time-out. The handler is installed without SA_RESTART, so every blocking call that a
// signal hits returns EINTR.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "platform/Socket.h"
#include "support/FaultServer.h"
#include "support/FullListener.h"
#include "support/Loopback.h"
#include "support/SignalHandler.h"
#include "support/SignalStorm.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::FullListener;
using testsupport::SignalHandler;
using testsupport::SignalStorm;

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

class InterruptedCalls : public ::testing::Test {
 protected:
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
  EXPECT_GT(SignalHandler::delivered(), 0);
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
  EXPECT_GT(SignalHandler::delivered(), 0);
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
  EXPECT_GT(SignalHandler::delivered(), 0);
  ASSERT_TRUE(socket.close());
}

}  // namespace
