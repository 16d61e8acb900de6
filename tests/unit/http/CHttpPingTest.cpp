// The reachability probe: verdicts, attempts, request bytes, proxy use.
#include "http/CHttpPing.h"

#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "support/FaultServer.h"

namespace {

using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::ReachabilityResponder;

// Checks how CHttpPing turns a host's answer into reachable or not, and the exact request it
// sends. downloadData makes one attempt, and ping repeats attempts up to its count until one
// succeeds. FaultServer supplies raw bytes for the parsing cases, while ReachabilityResponder
// answers with a chosen status and keeps the requests for counting and comparison. These four
// lines begin both the direct and the proxied request; the tests add the rest in order.
const std::string kHeadLines =
    "GET / HTTP/1.1\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword\r\n"
    "Accept-Language: fr\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)\r\n";

class CHttpPingTest : public HttpFixture {
 protected:
  CHttpPing probe;
};

TEST_F(CHttpPingTest, StatusLineDecidesTheVerdict) {
  const struct {
    const char* text;
    bool reachable;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", true},
      {"HTTP/1.1 302 Found\r\n", true},
      {"HTTP/1.0 200 OK\r\n", true},
      {"HTTP/1.1 301 Moved Permanently\r\n", false},
      {"HTTP/1.1 404 Not Found\r\n", false},
      {"HTTP/1.1 ", false},
      {"nothing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CHttpPing::getHttpHeaderCode(c.text), c.reachable) << c.text;
  // The log is not cleared in the loop, so this holds as soon as one row logged the message.
  EXPECT_TRUE(log.contains("code HTTP non obtenu", "ERROR"));
}

// Raw answers: only the status line that starts the answer counts, never a status text further on.
TEST_F(CHttpPingTest, OnlyTheStatusLineAtTheStartOfARawAnswerCounts) {
  const struct {
    const char* name;
    FaultScript script;
    bool reachable;
    const char* logged;  // the probe's error line, empty for none
  } cases[] = {
      {"200", FaultScript::answer(FaultScript::httpAnswer("200 OK", "page")), true, ""},
      {"404 holding a 200", FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "<p>HTTP/1.0 200 OK</p>")),
       false, ""},
      {"four digits", FaultScript::answer("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n"), false,
       "code HTTP non obtenu"},
      {"garbage", FaultScript::answer("\x16\x03\x01 no HTTP/1.0 200 here\r\n\r\n"), false, "code HTTP non obtenu"},
      {"closed at once", FaultScript::closeAtOnce(), false, "recv1 ERROR: no data received"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    FaultServer server;
    server.setScript(c.script);
    EXPECT_EQ(probe.downloadData(server.address(), false), c.reachable);
    EXPECT_EQ(server.connectionCount(), 1u);
    if (*c.logged) {
      EXPECT_EQ(log.count(c.logged), 1u);
    } else {
      // The empty text matches whatever is logged, so no ERROR line at all may appear: a plain 404
      // makes the host unreachable but is no error.
      EXPECT_FALSE(log.contains("", "ERROR"));
    }
  }
}

TEST_F(CHttpPingTest, ResponderStatusGivesTheVerdictAndAFailureUsesEveryAttempt) {
  // A responder's status, the verdict, and how many requests the probe made for it.
  struct ProbeCase {
    explicit ProbeCase(int answered) : status(answered) {}
    ProbeCase& reachableAtRequest(size_t count) {
      reachable = true;
      requests = count;
      return *this;
    }
    ProbeCase& unreachableAfterRequests(size_t count) {
      reachable = false;
      requests = count;
      return *this;
    }
    int status;
    bool reachable = false;
    size_t requests = 0;
  };
  // 200 and 302 end the probe at the first request. 301 counts as a failure, so all three attempts
  // are used.
  const ProbeCase cases[] = {ProbeCase(200).reachableAtRequest(1), ProbeCase(302).reachableAtRequest(1),
                             ProbeCase(301).unreachableAfterRequests(3)};
  for (const ProbeCase& c : cases) {
    ReachabilityResponder responder(c.status);
    EXPECT_EQ(probe.ping(responder.address(), 3, 500), c.reachable) << c.status;
    EXPECT_EQ(responder.requestCount(), c.requests) << c.status;
  }
}

TEST_F(CHttpPingTest, SecondAttemptSuccessStopsTheProbe) {
  // The second argument leaves the first request without an answer, which shows in the recv1 error
  // below; that request is still counted, hence 2.
  ReachabilityResponder responder(200, 1);
  EXPECT_TRUE(probe.ping(responder.address(), 3, 500));
  EXPECT_EQ(responder.requestCount(), 2u);
  EXPECT_TRUE(log.contains("recv1 ERROR: no data received", "ERROR"));
}

TEST_F(CHttpPingTest, StatusLineSplitAcrossReceivesCountsAsNotReachable) {
  FaultServer server;
  // The first 5 bytes, "HTTP/", come 200 ms ahead of the rest. The verdict rests on what the first
  // receive gives, so a valid 200 in two pieces still fails.
  server.setScript(FaultScript::pieces("HTTP/1.1 200 OK\r\n\r\n", {5}, std::chrono::milliseconds(200)));
  EXPECT_FALSE(probe.downloadData(server.address(), false));
}

TEST_F(CHttpPingTest, ClosedPortIsNotReachable) {
  EXPECT_FALSE(probe.ping(testsupport::loopbackAddress(testsupport::closedLoopbackPort()), 3, 200));
  EXPECT_EQ(log.count("connect ERROR"), 3u);
}

TEST_F(CHttpPingTest, DirectRequestFollowsItsLineTable) {
  ReachabilityResponder responder(200);
  // The scheme and the path are dropped: the expected request asks for "/" and names only the
  // address in Host.
  ASSERT_TRUE(probe.downloadData("http://" + responder.address() + "/ignored", false));
  ASSERT_EQ(responder.requests().size(), 1u);
  EXPECT_EQ(responder.requests()[0],
            kHeadLines + "Host: " + responder.address() + "\r\nConnection: Keep-Alive\r\n\r\n");
}

TEST_F(CHttpPingTest, ProxyRequestCarriesProxyCredentialsOnlyWithAPassword) {
  FaultServer proxy;
  proxy.setScript(FaultScript::answer("HTTP/1.0 200 OK\r\n\r\n"));
  const struct {
    const char* password;
    std::string credentials;
  } cases[] = {{"pp", "Proxy-Authorization: Basic cHU6cHA=\r\n"}, {"", ""}};
  for (const auto& c : cases) {
    probe.setProxy("127.0.0.1", proxy.port(), "pu", c.password);
    ASSERT_TRUE(probe.ping("www.reachable.test", 3, 500));
    EXPECT_EQ(proxy.requests().back(),
              kHeadLines + "Host: www.reachable.test:80\r\nProxy-Connection: Close\r\n" + c.credentials + "\r\n");
  }
  // The proxy's address needs no lookup, and the probed name is the proxy's to resolve.
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

// Refused at each attempt before connecting: the responder sees nothing until its port is given.
TEST_F(CHttpPingTest, AHostWhosePortIsNoPortIsNotConnected) {
  ReachabilityResponder responder(200);
  const std::string port = std::to_string(responder.port());
  // No digits, zero, the responder's real port with a letter after it, and a number above 65535.
  // The third would reach the responder if reading stopped at the first non-digit.
  const std::string hosts[] = {"127.0.0.1:", "127.0.0.1:0", "127.0.0.1:" + port + "x", "127.0.0.1:70000"};
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    log.clear();
    EXPECT_FALSE(probe.ping(host, 3, 200));
    EXPECT_EQ(log.count("port invalide (1 à 65535) : requête non envoyée"), 3u);
  }
  EXPECT_TRUE(responder.requests().empty());
  // The same port without the letter connects, so the refusals came from the text and not from a
  // dead responder.
  EXPECT_TRUE(probe.ping("127.0.0.1:" + port, 3, 200));
}

TEST_F(CHttpPingTest, ProxyWithoutHostIsNotUsed) {
  ReachabilityResponder responder(302);
  const httptext::Authority proxy = httptext::readProxySetting(":3128", 80);
  ASSERT_TRUE(proxy.valid());
  probe.setProxy(proxy.host, proxy.port, "pu", "pp");
  EXPECT_TRUE(probe.ping(responder.address(), 3, 500));
  EXPECT_EQ(responder.requests()[0].find("Proxy-"), std::string::npos);
}

}  // namespace
