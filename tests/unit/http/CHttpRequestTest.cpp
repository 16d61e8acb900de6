// The request bytes, direct and through a proxy, and the refusal of texts beyond their sizes.
#include <gtest/gtest.h>

#include <functional>

#include "HttpFixture.h"
#include "support/FaultServer.h"

namespace {

using testsupport::FaultScript;
using testsupport::FaultServer;

// Compares the requests that downloadData sends, byte for byte, with written-out texts, and checks
// that over-long texts and unusable ports end a download before any connection. One FaultServer
// lives through a test as web server and as proxy, so its recorded requests and its connection
// count add up from row to row. The configuration must not: the table tests release it and call
// SetUp again before each row sets its own values.
const std::string kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
    "*/*\r\n";
// Built from kAccept when the program starts: strings at this level are initialised in the order
// of their definitions, so kAccept has to stay above this one.
const std::string kCommon =
    kAccept + "Accept-Language: fr\r\n" + "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)\r\n";

// Searches from the start again after each replacement; this ends because a port is made of
// digits, whereas a replacement holding "{port}" would loop for ever.
std::string replaced(std::string text, const std::string& port) {
  for (size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, port);
  return text;
}

class CHttpRequest : public HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "done")));
  }
  FaultServer server;
};

// A null pointer leaves the setter uncalled, while "" calls it with an empty text, and the two
// differ: an empty user and password still give an Authorization line with "Og==", but a user
// never set gives no such line even though a password is there.
struct RequestCase {
  const char* name;
  const char* proxy;  // "{port}" is the recording server's port; nullptr: no proxy setting
  const char* notesUser;
  const char* notesPassword;
  const char* proxyUser;
  const char* proxyPassword;
  const char* url;
  std::string expected;
};

TEST_F(CHttpRequest, RequestBytesFollowTheLineTable) {
  const RequestCase cases[] = {
      {"direct", nullptr, "user", "pass", nullptr, nullptr, "http://127.0.0.1:{port}/db/agent?openagent&x=1",
       "GET /db/agent?openagent&x=1 HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n" + kCommon +
           "Host: 127.0.0.1:{port}\r\nConnection: Keep-Alive\r\n\r\n"},
      {"direct without path", "", "", "", "pu", "pp", "http://127.0.0.1:{port}",
       "GET  HTTP/1.1\r\nAuthorization: Basic Og==\r\n" + kCommon +
           "Host: 127.0.0.1:{port}\r\nConnection: Keep-Alive\r\n\r\n"},
      {"direct without credentials", nullptr, nullptr, "pass", nullptr, nullptr, "127.0.0.1:{port}/a",
       "GET /a HTTP/1.1\r\n" + kCommon + "Host: 127.0.0.1:{port}\r\nConnection: Keep-Alive\r\n\r\n"},
      {"proxy", "http://127.0.0.1:{port}", "user", "pass", "pu", "pp", "http://srv.test:8080/db/agent",
       "GET http://srv.test:8080/db/agent HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n" + kCommon +
           "Host: srv.test:8080\r\nProxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic cHU6cHA=\r\n\r\n"},
      {"proxy user without password", "127.0.0.1:{port}", "user", "pass", "pu", nullptr, "http://srv.test/x",
       "GET http://srv.test/x HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n" + kCommon +
           "Host: srv.test:80\r\nProxy-Connection: Keep-Alive\r\n\r\n"},
  };
  const std::string port = std::to_string(server.port());
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    CInterConfiguration::releaseInstance();
    SetUp();
    if (c.proxy) config->setProxy(replaced(c.proxy, port).c_str());
    if (c.notesUser) config->setNomNotes(c.notesUser);
    if (c.notesPassword) config->setPswdNotes(c.notesPassword);
    if (c.proxyUser) config->setUserProxy(c.proxyUser);
    if (c.proxyPassword) config->setPswdProxy(c.proxyPassword);
    const size_t before = server.requests().size();
    EXPECT_EQ(downloadOnce(replaced(c.url, port), destination()), 1);
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), replaced(c.expected, port));
    EXPECT_EQ(testsupport::readFile(destination()), "done");
  }
  EXPECT_TRUE(log.contains("send : presence de PROXY : 127.0.0.1:" + port, "INFO"));
  EXPECT_TRUE(log.contains("send : pas de PROXY", "INFO"));
}

TEST_F(CHttpRequest, TextsBeyondTheirSizesAreRefusedAndNothingIsSent) {
  const std::string port = std::to_string(server.port());
  const std::string proxy = "127.0.0.1:" + port;
  const struct {
    const char* name;
    std::function<int32_t(CInterConfiguration&)> run;
  } cases[] = {
      {"server host of 256",
       [&](CInterConfiguration&) { return downloadOnce("http://" + std::string(256, 'h') + "/x", destination()); }},
      {"credentials of 256",
       [&](CInterConfiguration& c) {
         c.setNomNotes(std::string(200, 'u').c_str());
         c.setPswdNotes(std::string(55, 'p').c_str());
         return downloadOnce("http://127.0.0.1:" + port + "/x", destination());
       }},
      {"request line of 1029",
       [&](CInterConfiguration& c) {
         c.setProxy(proxy.c_str());
         return downloadOnce("http://srv.test/" + std::string(1000, 'a'), destination());
       }},
      {"request of 2005",
       [&](CInterConfiguration& c) {
         c.setProxy(proxy.c_str());
         c.setNomNotes(std::string(127, 'u').c_str());
         c.setPswdNotes(std::string(127, 'p').c_str());
         c.setUserProxy(std::string(127, 'u').c_str());
         c.setPswdProxy(std::string(127, 'p').c_str());
         return downloadOnce("http://srv.test/" + std::string(995, 'a'), destination());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CInterConfiguration::releaseInstance();
    SetUp();
    log.clear();
    EXPECT_EQ(c.run(*config), 0);
    EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
    EXPECT_TRUE(log.contains("Erreur texte trop long", "ERROR"));
  }
  EXPECT_EQ(server.connectionCount(), 0u);
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

TEST_F(CHttpRequest, PortsThatAreNoPortsAreRefusedBeforeConnecting) {
  const std::string port = std::to_string(server.port());
  const struct {
    std::string url;
    std::string proxy;  // empty: none
    std::string line;
  } cases[] = {
      {"http://127.0.0.1:/x", "", "Erreur port du serveur invalide (1 à 65535), requête non envoyée : 127.0.0.1"},
      {"http://127.0.0.1:" + port + "x/x", "", "Erreur port du serveur invalide"},
      {"http://127.0.0.1:0/x", "", "Erreur port du serveur invalide"},
      {"http://127.0.0.1:65536/x", "", "Erreur port du serveur invalide"},
      {"127.0.0.1:" + std::to_string(server.port() + 65536), "", "Erreur port du serveur invalide"},
      {"https://127.0.0.1:99999999999999999999/x", "", "Erreur port du serveur invalide"},
      {"http://srv.test/x", "127.0.0.1:" + port + "/",
       "Erreur port de PROXY invalide (1 à 65535), requête non envoyée : 127.0.0.1:" + port + "/"},
      {"http://srv.test/x", "http://127.0.0.1:", "Erreur port de PROXY invalide"},
      {"http://srv.test/x", "127.0.0.1:0", "Erreur port de PROXY invalide"},
      {"http://srv.test/x", "127.0.0.1:" + port + "0", "Erreur port de PROXY invalide"},  // beyond 65535
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.proxy);
    CInterConfiguration::releaseInstance();
    SetUp();
    log.clear();
    config->setProxy(c.proxy.c_str());
    EXPECT_EQ(downloadOnce(c.url, destination()), 0);
    EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
    EXPECT_EQ(log.count(c.line), 1u);
  }
  EXPECT_EQ(server.connectionCount(), 0u);
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

TEST_F(CHttpRequest, TextsAtTheirSizesAreSent) {
  config->setNomNotes(std::string(200, 'u').c_str());
  config->setPswdNotes(std::string(54, 'p').c_str());
  EXPECT_EQ(downloadOnce("http://127.0.0.1:" + std::to_string(server.port()) + "/x", destination()), 1);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("Authorization: Basic " +
                                      httptext::encodeCredentials(std::string(200, 'u'), std::string(54, 'p'))),
            std::string::npos);
}

}  // namespace
