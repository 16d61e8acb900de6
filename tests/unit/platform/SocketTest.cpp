/*
 * Exercises the socket layer and host lookup over loopback, without the network outside. The first
 * tests compare pure conversions: errno values to Windows numbers, and texts to addresses. The
 * next ones open real sockets against a closed port or a scripted server and read the last socket
 * error straight after the failing call, since that state is shared and a later call may replace
 * it. The last one swaps the process-wide resolver and must leave the earlier one in place for the
 * tests that follow.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <vector>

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
    // EAGAIN is listed with both flags because its meaning depends on the call: a blocking receive
    // reports its expired time-out with it, so it becomes the time-out number, while elsewhere it
    // stays "would block".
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
  // Three parts, a part above 255, an empty text and a trailing space all fail: the whole text
  // must be one complete address.
  for (const char* text : {"localhost", "127.0.0", "127.0.0.256", "", "1.2.3.4 "})
    EXPECT_FALSE(platform::parseDottedAddress(text, address)) << text;
}

TEST(IpAddresses, DottedAndIPv6TextsAreParsedStrictly) {
  const struct {
    const char* text;
    platform::IpAddress::Family family;
    // The text is written back in one canonical form, with zeros compressed and hex digits in
    // lower case. An IPv4-mapped address stays in the V6 family.
    const char* canonical;
  } cases[] = {
      {"127.0.0.1", platform::IpAddress::Family::V4, "127.0.0.1"},
      {"::1", platform::IpAddress::Family::V6, "::1"},
      {"0:0:0:0:0:0:0:1", platform::IpAddress::Family::V6, "::1"},
      {"2001:DB8::7", platform::IpAddress::Family::V6, "2001:db8::7"},
      {"::ffff:127.0.0.1", platform::IpAddress::Family::V6, "::ffff:127.0.0.1"},
  };
  for (const auto& c : cases) {
    platform::IpAddress address;
    ASSERT_TRUE(platform::IpAddress::parse(c.text, address)) << c.text;
    EXPECT_EQ(address.family(), c.family) << c.text;
    EXPECT_EQ(address.text(), c.canonical) << c.text;
  }
  platform::IpAddress address;
  // Brackets, a zone after '%' and a prefix length are not part of the address itself, and nine
  // groups are one too many.
  for (const char* text : {"localhost", "[::1]", "::1%lo", "::1/128", "127.0.0", "1:2:3:4:5:6:7:8:9", ""})
    EXPECT_FALSE(platform::IpAddress::parse(text, address)) << text;
}

// An IPv6 socket reaches a listener of ::1 (when the machine has one).
TEST(SocketErrors, AnIPv6ConnectionIsRefusedLikeAnIPv4One) {
  platform::IpAddress loopback;
  ASSERT_TRUE(platform::IpAddress::parse("::1", loopback));
  platform::Socket socket = platform::Socket::openTcp(platform::IpAddress::Family::V6);
  if (!socket.valid()) GTEST_SKIP() << "no IPv6 sockets on this machine (" << platform::getLastSocketError() << ")";
  EXPECT_FALSE(socket.connect(loopback, testsupport::closedLoopbackPort()));
  // Kept in a variable because it is examined twice: first to tell a machine without ::1, which
  // skips the test, then for the refusal itself.
  const int32_t error = platform::getLastSocketError();
  if (error == platform::kWsaEaddrnotavail || error == platform::kWsaEnetunreach)
    GTEST_SKIP() << "the machine has no ::1 (" << error << ")";
  EXPECT_EQ(error, platform::kWsaEconnrefused);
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
  // The scripts are used up one per connection, in order: the first socket below meets the
  // silence, the second the close. Swapping the sockets would swap the results.
  server.setScripts({FaultScript::silent(std::chrono::milliseconds(3000)), FaultScript::closeAtOnce()});

  platform::Socket waiting = platform::Socket::openTcp();
  ASSERT_TRUE(waiting.connect(testsupport::loopbackIp(), server.port()));
  // 100 ms is well inside the 3000 ms of silence, so the time-out ends the wait and not the
  // server.
  ASSERT_TRUE(waiting.setReceiveTimeout(100));
  char byte;
  EXPECT_EQ(waiting.receive(&byte, 1), -1);
  EXPECT_EQ(platform::getLastSocketError(), platform::kWsaEtimedout);
  ASSERT_TRUE(waiting.close());

  platform::Socket closed = platform::Socket::openTcp();
  ASSERT_TRUE(closed.connect(testsupport::loopbackIp(), server.port()));
  ASSERT_TRUE(closed.sendAll("GET / HTTP/1.1\r\n\r\n", 18));
  ASSERT_TRUE(closed.setReceiveTimeout(5000));
  // Zero is the orderly end of the stream. It has to stay distinct from the -1 of a failure such
  // as the time-out above.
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
  // setResolver returns the resolver it replaces, so installing null and putting the old one back
  // is how the current one is read.
  platform::Resolver* before = platform::setResolver(nullptr);
  platform::setResolver(before);
  {
    // The fake is in force as long as this object lives. The inner block ends its life before the
    // last check, which expects the earlier resolver to be back.
    testsupport::FakeResolver resolver;
    resolver.addHost("update.test", "127.0.0.1");
    resolver.addHost("two.test", "::1");
    resolver.addHost("two.test", "127.0.0.1");
    resolver.failHost("noaddress.test", platform::kWsaNoData);
    std::vector<platform::IpAddress> addresses;
    EXPECT_EQ(platform::lookupHost("update.test", addresses), 0);
    EXPECT_EQ(addresses, std::vector<platform::IpAddress>{platform::IpAddress::v4(testsupport::loopbackIp())});
    EXPECT_EQ(platform::lookupHost("two.test", addresses), 0);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].text(), "::1");
    EXPECT_EQ(addresses[1].text(), "127.0.0.1");
    EXPECT_EQ(platform::lookupHost("noaddress.test", addresses), platform::kWsaNoData);
    EXPECT_EQ(platform::getLastSocketError(), platform::kWsaNoData);
    // The vector still held the two addresses of "two.test", so a failed lookup has to empty it.
    EXPECT_TRUE(addresses.empty());
    EXPECT_EQ(platform::lookupHost("unknown.test", addresses), platform::kWsaHostNotFound);
    // Failed lookups count as well: two that succeeded and two that did not.
    EXPECT_EQ(resolver.lookupCount(), 4u);
  }
  EXPECT_EQ(platform::setResolver(before), before);
}

}  // namespace
