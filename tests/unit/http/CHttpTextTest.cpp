// Texts of the transport: agent URLs, URL and proxy settings, credentials, header fields and
// status lines.
#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "http/HttpText.h"

namespace {

class CHttpText : public HttpFixture {
 protected:
  CHttp http;
};

TEST_F(CHttpText, GenerateUrlFillsThePlaceholdersInOrder) {
  config->setLangue("FR");
  config->setNomApp("app");
  config->setPswdApp("p&w");
  const struct {
    const char* agentTemplate;
    const char* given;
    const char* expected;
  } cases[] = {
      {"Bienvenue?OpenAgent&Langue=###", "", "Bienvenue?OpenAgent&Langue=FR"},
      {"DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###", "",
       "DetermineVersion?openagent&Langue=FR&nom=app&passwd=p&w&version=5.1"},
      {"a###b###c###d###e###f", "", "aFRbappcp&wd5.1e"},  // the fifth is dropped, the tail not copied
      {"x###tail", "", "xFR"},
      {"NoPlaceholder", "kept", "kept"},
  };
  for (const auto& c : cases) {
    std::string output = c.given;
    EXPECT_EQ(http.generateURL(c.agentTemplate, "5.1", output), 1);
    EXPECT_EQ(output, c.expected) << c.agentTemplate;
  }
}

TEST_F(CHttpText, GenerateUrlWritesNothingForAValueNeverSet) {
  std::string output;
  EXPECT_EQ(http.generateURL("L=###&n=###", "v", output), 1);
  EXPECT_EQ(output, "L=&n=");
}

TEST_F(CHttpText, ExtractUrlSplitsHostPortAndPath) {
  const struct {
    const char* url;
    const char* host;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"http://srv:8080/db/agent", "srv", 8080, "/db/agent"},
      {"srv", "srv", 80, ""},
      {"http://srv/", "srv", 80, "/"},
      {"see http://srv:81/p?q=http://x", "srv", 81, "/p?q=http://x"},
      {"srv:8a", "srv", 8 * 10 + ('a' - '0'), ""},   // digits are not checked
      {"srv:70000/x", "srv", 70000 % 65536, "/x"},  // 16-bit arithmetic
      {"127.0.0.1:3000", "127.0.0.1", 3000, ""},
  };
  for (const auto& c : cases) {
    uint16_t port = 1;
    std::string host = "old";
    EXPECT_EQ(CHttp::extractURL(c.url, port, host), c.path) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
}

TEST_F(CHttpText, ExtractProxyReadsEveryCharacterAfterTheColonAsADigit) {
  const struct {
    const char* setting;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"http://proxy:3128", "proxy", 3128},
      {"proxy", "proxy", 80},
      {"proxy:3128/", "proxy", 31279},  // "/" counts as the digit -1
      {":3128", "", 3128},
      {"xhttp://p:1", "/p", 1},  // the first seven characters go whenever "http://" is there
  };
  for (const auto& c : cases) {
    uint16_t port = 80;
    std::string host;
    CHttp::extractProxy(c.setting, port, host);
    EXPECT_EQ(host, c.host) << c.setting;
    EXPECT_EQ(port, c.port) << c.setting;
  }
}

TEST_F(CHttpText, CredentialsAreStandardBase64WithoutLineBreaks) {
  EXPECT_EQ(http.encodeCredentials("", ""), "Og==");
  EXPECT_EQ(http.encodeCredentials("user", "pass"), "dXNlcjpwYXNz");
  EXPECT_EQ(http.encodeCredentials("\xe9t\xe9", "?>"), "6XTpOj8+");
  const std::string encoded = http.encodeCredentials(std::string(120, 'u'), std::string(120, 'p'));
  EXPECT_EQ(encoded.size(), 324u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST_F(CHttpText, HeaderValueIsFoundWithoutCaseAndAnywhere) {
  const struct {
    const char* header;
    const char* name;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\ncontent-length:   5\r\n\r\n", "Content-Length", "5"},
      {"HTTP/1.1 200 OK\r\nServer: nginx/1.22 (x)\r\n\r\n", "server", "nginx/1.22 (x)"},
      {"HTTP/1.1 200 OK\r\nX-Content-Length-Hint: 3\r\nContent-Length: 7\r\n\r\n", "Content-Length", "3"},
      {"HTTP/1.1 200 OK\r\nDate: today\r\n\r\n", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length:   ", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length:12", "CONTENT-LENGTH", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(http.getHttpHeaderValue(c.header, c.name), c.value) << c.header;
}

TEST_F(CHttpText, StatusLineSetsTheStatusRecord) {
  const struct {
    const char* text;
    int32_t result, primary, secondary;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", 1, 1, 0},
      {"HTTP/1.1 404 Not Found\r\n", 0, -10001, 404},
      {"HTTP/1.1 2", 0, -8, 0},
      {"garbage", 0, -8, 0},
      {"xx HTTP/1.0 200 OK", 1, 1, 0},                      // not anchored
      {"HTTP/1.1 200 OK\r\nX: HTTP/1.0 500", 0, -10001, 500},  // HTTP/1.0 is looked for first
      {"HTTP/1.1 2x0", 0, -10001, 2},                       // leading decimal value
  };
  for (const auto& c : cases) {
    erreur->setErrorCode(1, 0);
    EXPECT_EQ(http.getHttpHeaderCode(c.text), c.result) << c.text;
    EXPECT_STATUS(c.primary, c.secondary);
  }
  EXPECT_TRUE(log.contains("Erreur code HTTP non obtenu", "ERROR"));
}

TEST_F(CHttpText, HeaderEndsAfterTheFirstBlankLine) {
  std::string header;
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\nabc\r\n\r\n";
  EXPECT_EQ(CHttp::extractHttpHeader(answer.data(), static_cast<int32_t>(answer.size()), header), 19);
  EXPECT_EQ(header, "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(CHttp::extractHttpHeader("HTTP/1.1 200 OK\r\n", 17, header), -1);
}

// Texts from the server go below the server URL; none may lead a reader of the URL (ours, a
// proxy, a server that decodes escapes or reads '\' as '/') to another host, port, scheme or
// account. An absolute URL of the server itself stays allowed.
TEST(StaysOnServer, TextsThatPointElsewhereAreRefusedWithAndWithoutScheme) {
  using httptext::Below;
  const struct {
    const char* text;
    Below where;
    bool stays;
  } cases[] = {
      {"pkg/a.zip", Below::Path, true},
      {"/pkg/a.zip", Below::Path, true},
      {"2.0/inter2_0.zip.001", Below::Path, true},
      {"pkg/a@2x.png", Below::Path, true},          // '@' beyond the first segment
      {"pkg/a%20b.zip", Below::Path, true},
      {"other:8080/x", Below::Path, true},          // a path segment: the "/" before it ends the authority
      {"http://127.0.0.1:8080/x", Below::Path, true},  // the server itself
      {"HTTP://127.0.0.1:8080/x", Below::Path, true},
      {"pkg/http://127.0.0.1:8080/x", Below::Path, true},
      {"", Below::Path, true},
      {"//other:8080/x", Below::Path, false},
      {"/\\other/x", Below::Path, false},
      {"\\\\other\\x", Below::Path, false},
      {"%2F%2Fother/x", Below::Path, false},
      {"%2f%5Cother/x", Below::Path, false},
      {"%252F%252Fother/x", Below::Path, false},     // escapes within escapes
      {"@other/x", Below::Path, false},
      {"/@other/x", Below::Path, false},
      {"%40other/x", Below::Path, false},
      {"user@other", Below::Path, false},
      {"http://other/x", Below::Path, false},
      {"http://other:8080/x", Below::Path, false},
      {"http:\\\\other\\x", Below::Path, false},
      {"http:%2F%2Fother/x", Below::Path, false},
      {"pkg/http://other:8080/x", Below::Path, false},
      {"http://127.0.0.1:9090/x", Below::Path, false},   // the server's host, another port
      {"http://127.0.0.1/x", Below::Path, false},        // port 80
      {"http://notes@127.0.0.1:8080/x", Below::Path, false},
      {"https://127.0.0.1:8080/x", Below::Path, false},
      {"ftp://127.0.0.1:8080/x", Below::Path, false},
      {"2.1", Below::QueryValue, true},
      {"1.0@beta", Below::QueryValue, true},
      {"//x", Below::QueryValue, true},              // inside a query value, not a network path
      {"http://127.0.0.1:8080/", Below::QueryValue, true},
      {"http://other:8080/", Below::QueryValue, false},
      {"x&y=http%3A%2F%2Fother", Below::QueryValue, false},
  };
  for (const char* server : {"http://127.0.0.1:8080/base", "127.0.0.1:8080/base", "http://127.0.0.1:8080"}) {
    for (const auto& c : cases)
      EXPECT_EQ(httptext::staysOnServer(server, c.text, c.where), c.stays) << server << " + " << c.text;
  }
}

TEST(StaysOnServer, LenientReadingDecodesNestedEscapesAndTakesBackslashesForSlashes) {
  EXPECT_EQ(httptext::lenientReading("a%2Fb\\c"), "a/b/c");
  EXPECT_EQ(httptext::lenientReading("%25252F"), "/");
  EXPECT_EQ(httptext::lenientReading("%5C%5c"), "//");
  EXPECT_EQ(httptext::lenientReading("100%"), "100%");
  EXPECT_EQ(httptext::lenientReading("%zz%4"), "%zz%4");
}

}  // namespace
