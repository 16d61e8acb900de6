#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>

#include "platform/Resolver.h"
#include "support/FakeResolver.h"
#include "support/FaultServer.h"
#include "support/Loopback.h"

namespace {

using testsupport::FaultScript;
using testsupport::FaultServer;

TEST(SocketErrors, ErrnoValuesGetTheWindowsNumbers) {
  const struct {
    int errnoValue;
    bool onReceive;
    int32_t number;
  } cases[] = {
      {ETIMEDOUT, false, platform::kWsaEtimedout},     {EAGAIN, true, platform::kWsaEtimedout},
      {EAGAIN, false, platform::kWsaEwouldblock},      {ECONNREFUSED, false, platform::kWsaEconnrefused},
      {EHOSTDOWN, false, platform::kWsaEhostdown},     {EHOSTUNREACH, false, platform::kWsaEhostunreach},
      {ENETUNREACH, false, platform::kWsaEnetunreach}, {EPIPE, false, platform::kWsaEconnreset},
      {ECONNRESET, true, platform::kWsaEconnreset},    {EBADF, false, platform::kWsaEnotsock},
      {ENOMEM, false, platform::kWsaEnobufs},          {EINVAL, false, platform::kWsaEinval},
      {ENOENT, false, platform::kWsaEinval},  // no Windows number: 10022, never 10000 + errno
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::socketErrorFromErrno(c.errnoValue, c.onReceive), c.number) << c.errnoValue;
  }
}

TEST(SocketErrors, DottedAddressesAreParsedStrictly) {
  uint32_t address = 0;
  ASSERT_TRUE(platform::parseDottedAddress("127.0.0.1", address));
  EXPECT_EQ(address, htonl(0x7f000001));
  for (const char* text : {"localhost", "127.0.0", "127.0.0.256", "", "1.2.3.4 "})
    EXPECT_FALSE(platform::parseDottedAddress(text, address)) << text;
}

TEST(SocketErrors, RefusedConnectionGives10061) {
  platform::Socket socket = platform::Socket::openTcp();
  ASSERT_TRUE(socket.valid());
  EXPECT_FALSE(socket.connect(testsupport::loopbackIp(), testsupport::closedLoopbackPort()));
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEconnrefused);
  EXPECT_EQ(platform::getLastSocketErrorDetail(), "");
}

TEST(SocketErrors, ReceiveTimeOutGives10060AndClosedPeerGivesZero) {
  FaultServer server;
  server.setScripts({FaultScript::silent(std::chrono::milliseconds(3000)), FaultScript::closeAtOnce()});

  platform::Socket waiting = platform::Socket::openTcp();
  ASSERT_TRUE(waiting.connect(testsupport::loopbackIp(), server.port()));
  ASSERT_TRUE(waiting.setReceiveTimeout(100));
  char byte;
  EXPECT_EQ(waiting.receive(&byte, 1), -1);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);
  ASSERT_TRUE(waiting.close());

  platform::Socket closed = platform::Socket::openTcp();
  ASSERT_TRUE(closed.connect(testsupport::loopbackIp(), server.port()));
  ASSERT_TRUE(closed.sendAll("GET / HTTP/1.1\r\n\r\n", 18));
  ASSERT_TRUE(closed.setReceiveTimeout(5000));
  EXPECT_EQ(closed.receive(&byte, 1), 0);
}

TEST(SocketErrors, OptionsCanBeSetOnAConnectedSocket) {
  FaultServer server;
  platform::Socket socket = platform::Socket::openTcp();
  ASSERT_TRUE(socket.connect(testsupport::loopbackIp(), server.port()));
  EXPECT_TRUE(socket.setKeepAlive(true));
  EXPECT_TRUE(socket.setNoDelay(true));
  EXPECT_TRUE(socket.setReceiveTimeout(120000));
}

TEST(SocketErrors, ClosingTwiceFailsWithNotASocket) {
  platform::Socket socket = platform::Socket::openTcp();
  ASSERT_TRUE(socket.close());
  EXPECT_FALSE(socket.close());
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEnotsock);
}

TEST(Resolver, AnInstalledResolverAnswersEveryLookupUntilItGoes) {
  platform::Resolver* before = platform::setResolver(nullptr);
  platform::setResolver(before);
  {
    testsupport::FakeResolver resolver;
    resolver.addHost("update.test", "127.0.0.1");
    resolver.failHost("noaddress.test", platform::kWsaNoData);
    uint32_t address = 0;
    EXPECT_EQ(platform::lookupHost("update.test", address), 0);
    EXPECT_EQ(address, testsupport::loopbackIp());
    EXPECT_EQ(platform::lookupHost("noaddress.test", address), platform::kWsaNoData);
    EXPECT_EQ(platform::getLastSocketError(), platform::kWsaNoData);
    EXPECT_EQ(platform::lookupHost("unknown.test", address), platform::kWsaHostNotFound);
    EXPECT_EQ(resolver.lookupCount(), 3u);
  }
  EXPECT_EQ(platform::setResolver(before), before);
}

}  // namespace
