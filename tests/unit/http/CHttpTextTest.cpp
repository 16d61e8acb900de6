// Texts of the transport: URL and proxy settings, credentials, header fields and status lines.
#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "http/HttpText.h"

namespace {

class CHttpText : public HttpFixture {};

// A file-list line is encoded as a query value is, but for "/" and the escapes it carries.
TEST_F(CHttpText, QueryValuesAndPathsKeepOnlyTheUnreservedCharacters) {
  const struct {
    std::string text;
    const char* asQueryValue;
    const char* asPath;
  } cases[] = {
      {"FR", "FR", "FR"},
      {"SampleApp", "SampleApp", "SampleApp"},
      {"2.0", "2.0", "2.0"},
      {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
      {"", "", ""},
      {"Sample App", "Sample%20App", "Sample%20App"},
      {"p&w=1+2", "p%26w%3D1%2B2", "p%26w%3D1%2B2"},
      {"%/?#[]@!$'()*,;:", "%25%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A",
       "%25/%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
      {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9", "%C3%A9t%C3%A9"},  // UTF-8 bytes one by one
      {std::string("a\0b\x7f", 4), "a%00b%7F", "a%00b%7F"},
      {"pkg/1.zip HTTP/1.1", "pkg%2F1.zip%20HTTP%2F1.1", "pkg/1.zip%20HTTP/1.1"},
      {"/a b/c d\\", "%2Fa%20b%2Fc%20d%5C", "/a%20b/c%20d%5C"},
      // a "%" that starts an escape, kept in a path; any other, encoded
      {"a%20b%2fc", "a%2520b%252fc", "a%20b%2fc"},
      {"100%", "100%25", "100%25"},
      {"%2", "%252", "%252"},
      {"%zz%4", "%25zz%254", "%25zz%254"},
      {"%%41", "%25%2541", "%25%41"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(httptext::encodeQueryValue(c.text), c.asQueryValue) << c.text;
    EXPECT_EQ(httptext::encodePath(c.text), c.asPath) << c.text;
  }
}

TEST_F(CHttpText, AnAnswerKeepsItsConnectionOpenUnlessItSaysClose) {
  const struct {
    const char* header;
    bool kept;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", true},
      {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n", true},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n", false},
      {"HTTP/1.1 200 OK\r\nconnection:  Upgrade , Close \r\n", false},
      {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nConnection: close\r\n", false},
      {"HTTP/1.1 200 OK\r\nProxy-Connection: close\r\n", false},
      {"HTTP/1.1 200 OK\r\nConnection: closed\r\n", true},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n", false},
      {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n", true},
      {"HTTP/1.0 200 OK\r\nConnection: keep-alive, close\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(httptext::keepsConnectionOpen(c.header), c.kept) << c.header;
}

TEST_F(CHttpText, ExtractUrlSplitsSchemeHostPortAndPath) {
  using httptext::Scheme;
  const struct {
    const char* url;
    Scheme scheme;
    const char* host;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"http://srv:8080/db/agent", Scheme::Http, "srv", 8080, "/db/agent"},
      {"srv", Scheme::None, "srv", 80, ""},
      {"http://srv/", Scheme::Http, "srv", 80, "/"},
      {"see http://srv:81/p?q=http://x", Scheme::Http, "srv", 81, "/p?q=http://x"},
      {"127.0.0.1:3000", Scheme::None, "127.0.0.1", 3000, ""},
      {"srv:1/x", Scheme::None, "srv", 1, "/x"},
      {"srv:65535", Scheme::None, "srv", 65535, ""},
      {"srv:0000080/x", Scheme::None, "srv", 80, "/x"},
      {"https://srv/db", Scheme::Https, "srv", 443, "/db"},
      {"https://srv:8443/p?q=http://x:81", Scheme::Https, "srv", 8443, "/p?q=http://x:81"},  // the leading scheme
      // schemes in any case
      {"HTTP://srv:8080/db", Scheme::Http, "srv", 8080, "/db"},
      {"Http://srv/db", Scheme::Http, "srv", 80, "/db"},
      {"HTTPS://srv/db", Scheme::Https, "srv", 443, "/db"},
      {"hTTpS://srv:8443", Scheme::Https, "srv", 8443, ""},
      {"see HTTP://srv:81/p", Scheme::Http, "srv", 81, "/p"},
      // IPv6 literals, read without their brackets
      {"http://[::1]:8080/db", Scheme::Http, "::1", 8080, "/db"},
      {"http://[::1]/db", Scheme::Http, "::1", 80, "/db"},
      {"https://[::1]:8443/", Scheme::Https, "::1", 8443, "/"},
      {"https://[2001:db8::7]", Scheme::Https, "2001:db8::7", 443, ""},
      {"[::ffff:127.0.0.1]:3000", Scheme::None, "::ffff:127.0.0.1", 3000, ""},
      {"HTTP://[fe80::1:2]:81/p?a=[x]", Scheme::Http, "fe80::1:2", 81, "/p?a=[x]"},
  };
  for (const auto& c : cases) {
    const httptext::Url read = httptext::readUrl(c.url);
    EXPECT_TRUE(read.authority.valid()) << c.url;
    EXPECT_EQ(read.scheme, c.scheme) << c.url;
    EXPECT_EQ(read.path, c.path) << c.url;
    EXPECT_EQ(read.authority.host, c.host) << c.url;
    EXPECT_EQ(read.authority.port, c.port) << c.url;
  }
}

TEST_F(CHttpText, TheLeadingSchemeIsReadWithoutCase) {
  using httptext::Scheme;
  const struct {
    const char* url;
    Scheme scheme;
  } cases[] = {
      {"http://srv", Scheme::Http},   {"HTTP://srv", Scheme::Http},     {"hTtP://srv", Scheme::Http},
      {"https://srv", Scheme::Https}, {"HTTPS://srv", Scheme::Https},   {"Https://srv", Scheme::Https},
      {"srv", Scheme::None},          {"see http://srv", Scheme::None}, {"ftp://srv", Scheme::None},
      {"http:/srv", Scheme::None},    {"httpx://srv", Scheme::None},    {"", Scheme::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(httptext::leadingScheme(c.url), c.scheme) << c.url;
    EXPECT_EQ(httptext::isSecureUrl(c.url), c.scheme == Scheme::Https) << c.url;
  }
}

TEST_F(CHttpText, PortsOutsideOneTo65535AreNoPorts) {
  const struct {
    const char* authority;  // tried as a URL, a URL with a path, and a proxy setting
    const char* host;
  } cases[] = {
      {"srv:", "srv"},
      {"srv:8a", "srv"},
      {"srv:0", "srv"},
      {"srv:65536", "srv"},
      {"srv:70000", "srv"},
      {"srv:-1", "srv"},
      {"srv: 80", "srv"},
      {"srv:+80", "srv"},
      {"srv:80:81", "srv"},
      {"srv:4294967377", "srv"},  // 2^32 + 81
      {"srv:99999999999999999999", "srv"},
      {"[::1]:", "::1"},
      {"[::1]:0", "::1"},
      {"[::1]:65536", "::1"},
      {"[::1]:80:81", "::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authority);
    for (const std::string& url : {std::string("http://") + c.authority, std::string(c.authority) + "/x"}) {
      const httptext::Authority read = httptext::readUrl(url).authority;
      EXPECT_EQ(read.fault, httptext::AuthorityFault::Port) << url;
      EXPECT_EQ(read.host, c.host);
      EXPECT_EQ(read.port, 0);
    }
    const httptext::Authority proxy = httptext::readProxySetting(c.authority, 80);
    EXPECT_EQ(proxy.fault, httptext::AuthorityFault::Port);
    EXPECT_EQ(proxy.port, 0);
  }
}

// A host in brackets is an IPv6 address and nothing else; a bracket left open, or text between
// "]" and the port's ":", is no host.
TEST_F(CHttpText, BracketsHoldAnIPv6AddressOnly) {
  for (const char* authority : {"[::1", "[::1]x", "[::1]x:80", "[]", "[]:80", "[127.0.0.1]", "[srv]:80", "[::1%lo]",
                                "[::g]", "[1:2:3:4:5:6:7:8:9]", "[[::1]]"}) {
    SCOPED_TRACE(authority);
    for (const std::string& url : {std::string("http://") + authority, std::string(authority) + "/x"}) {
      const httptext::Authority read = httptext::readUrl(url).authority;
      EXPECT_EQ(read.fault, httptext::AuthorityFault::Literal) << url;
      EXPECT_EQ(read.port, 0) << url;
    }
    EXPECT_EQ(httptext::readProxySetting(authority, 80).fault, httptext::AuthorityFault::Literal);
  }
}

TEST_F(CHttpText, ExtractProxyReadsHostAndPortWithoutPath) {
  const struct {
    const char* setting;
    const char* host;
    uint16_t port;
    bool valid;
  } cases[] = {
      {"http://proxy:3128", "proxy", 3128, true},
      {"HTTP://proxy:3128", "proxy", 3128, true},
      {"Http://proxy", "proxy", 80, true},
      {"proxy", "proxy", 80, true},
      {"proxy:3128/", "proxy", 0, false},  // mended: "/" was the digit -1, the port 31279
      {"proxy:3128/x", "proxy", 0, false},
      {":3128", "", 3128, true},
      {"xhttp://p:1", "/p", 1, true},  // the first seven characters go whenever "http://" is there
      {"[::1]:3128", "::1", 3128, true},
      {"http://[::1]:3128", "::1", 3128, true},
      {"HTTP://[::1]", "::1", 80, true},
      {"[::1]:3128/", "::1", 0, false},
  };
  for (const auto& c : cases) {
    const httptext::Authority read = httptext::readProxySetting(c.setting, 80);
    EXPECT_EQ(read.valid(), c.valid) << c.setting;
    EXPECT_EQ(read.host, c.host) << c.setting;
    EXPECT_EQ(read.port, c.port) << c.setting;
  }
}

TEST_F(CHttpText, AnIPv6HostIsWrittenInBrackets) {
  const struct {
    const char* host;
    uint16_t port;
    const char* authority;
  } cases[] = {
      {"srv", 80, "srv:80"},
      {"127.0.0.1", 8080, "127.0.0.1:8080"},
      {"::1", 8080, "[::1]:8080"},
      {"2001:db8::7", 443, "[2001:db8::7]:443"},
  };
  for (const auto& c : cases) EXPECT_EQ(httptext::authorityText(c.host, c.port), c.authority) << c.host;
}

// What a mirror must be: a server named as URL_LANCEMENT names it, with its scheme.
TEST_F(CHttpText, AServerUrlHasItsSchemeAHostAndAPortThatIsOne) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://mirror.test/updates", true},
      {"https://mirror.test", true},
      {"http://127.0.0.1:8080/u", true},
      {"https://mirror.test:443/a/b", true},
      {"HTTP://mirror.test/u", true},
      {"http://[::1]:8080/u", true},
      {"https://[2001:db8::7]/u", true},
      {"http://[127.0.0.1]/u", false},
      {"mirror.test/updates", false},  // URL_LANCEMENT may omit it; a list of mirrors says it
      {"ftp://mirror.test/u", false},
      {"http://", false},
      {"https:///u", false},
      {"http://:8080/u", false},
      {"http://mirror.test:0/u", false},
      {"http://mirror.test:65536/u", false},
      {"http://mirror.test:/u", false},
      {"xhttp://mirror.test/u", false},
  };
  for (const auto& c : cases) EXPECT_EQ(httptext::isServerUrl(c.url), c.accepted) << c.url;
}

TEST_F(CHttpText, CredentialsAreStandardBase64WithoutLineBreaks) {
  EXPECT_EQ(httptext::encodeCredentials("", ""), "Og==");
  EXPECT_EQ(httptext::encodeCredentials("user", "pass"), "dXNlcjpwYXNz");
  EXPECT_EQ(httptext::encodeCredentials("\xe9t\xe9", "?>"), "6XTpOj8+");
  const std::string encoded = httptext::encodeCredentials(std::string(120, 'u'), std::string(120, 'p'));
  // 120 + 1 + 120 = 241 bytes make 81 groups of three, the last one padded, and so 81 * 4 = 324
  // characters. A line break among them would end the header line early.
  EXPECT_EQ(encoded.size(), 324u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST_F(CHttpText, HeaderValueIsTheFieldNamedAtTheStartOfALineWithoutCase) {
  // An absent field, an empty one and a name with no colon after it give "" alike, so callers
  // cannot tell them apart. Spaces and tabs around the value go; a last line without a line break
  // still counts.
  const struct {
    const char* header;
    const char* name;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\ncontent-length:   5\r\n\r\n", "Content-Length", "5"},
      {"HTTP/1.1 200 OK\r\nServer: nginx/1.22 (x)\r\n\r\n", "server", "nginx/1.22 (x)"},
      // Mended: a name inside another field's name or value is no field.
      {"HTTP/1.1 200 OK\r\nX-Content-Length-Hint: 3\r\nContent-Length: 7\r\n\r\n", "Content-Length", "7"},
      {"HTTP/1.1 200 OK\r\nX-Original-Content-Length: 4\r\nContent-Length: 9\r\n\r\n", "Content-Length", "9"},
      {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 4\r\n\r\n", "Content-Length", ""},
      {"Content-Length: 4\r\nDate: today\r\n\r\n", "Content-Length", ""},  // the status line is no field
      {"HTTP/1.1 200 OK\r\nDate: today\r\n\r\n", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length:   ", "Content-Length", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length:12", "CONTENT-LENGTH", "12"},
      {"HTTP/1.1 200 OK\r\nContent-Length:\t12 \t\r\n\r\n", "content-length", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(httptext::headerValue(c.header, c.name), c.value) << c.header;
}

TEST_F(CHttpText, EntityFieldsGiveTheFramingOrWhyTheyAreRefused) {
  using httptext::Framing;
  // Chunked wins over a Content-Length, which is then not even reported: the row with 3 expects
  // length 0. Repeated lengths are accepted when they agree, 7 and 7, and refused when they
  // differ, 4 and 5. With neither field the body runs until the connection closes.
  const struct {
    const char* fields;
    Framing framing;
    // 64 bits, since 6000000000 does not fit in 32; 9999999999999999999 is beyond even this type
    // and is refused.
    int64_t length;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"Content-Length: 10\r\n", Framing::Length, 10, ""},
      {"Content-Length: 0\r\n", Framing::Length, 0, ""},
      {"Content-Length: 7\r\nContent-Length: 7\r\n", Framing::Length, 7, ""},
      {"Content-Length: 7, 7\r\n", Framing::Length, 7, ""},
      {"Content-Length: 6000000000\r\n", Framing::Length, 6000000000, ""},
      {"", Framing::UntilClose, 0, ""},
      {"Transfer-Encoding: chunked\r\n", Framing::Chunked, 0, ""},
      {"transfer-encoding: Chunked\r\nContent-Length: 3\r\n", Framing::Chunked, 0, ""},
      {"Content-Encoding: identity\r\nContent-Length: 1\r\n", Framing::Length, 1, ""},
      {"Content-Length: 4\r\nContent-Length: 5\r\n", Framing::UntilClose, 0, "Content-Length différents"},
      {"Content-Length: 4, 5\r\n", Framing::UntilClose, 0, "Content-Length différents"},
      {"Content-Length: abc\r\n", Framing::UntilClose, 0, "Content-Length invalide"},
      {"Content-Length: -1\r\n", Framing::UntilClose, 0, "Content-Length invalide"},
      {"Content-Length: 12a\r\n", Framing::UntilClose, 0, "Content-Length invalide"},
      {"Content-Length:\r\n", Framing::UntilClose, 0, "Content-Length invalide"},
      {"Content-Length: 9999999999999999999\r\n", Framing::UntilClose, 0, "Content-Length invalide"},
      {"Transfer-Encoding: gzip, chunked\r\n", Framing::UntilClose, 0, "Transfer-Encoding non pris en charge"},
      {"Transfer-Encoding: identity\r\n", Framing::UntilClose, 0, "Transfer-Encoding non pris en charge"},
      {"Transfer-Encoding: \r\n", Framing::UntilClose, 0, "Transfer-Encoding non pris en charge"},
      {"Transfer-Encoding: chunked, chunked\r\n", Framing::UntilClose, 0, "Transfer-Encoding non pris en charge"},
      {"Content-Encoding: gzip\r\nContent-Length: 3\r\n", Framing::UntilClose, 0, "Content-Encoding non demandé"},
  };
  for (const auto& c : cases) {
    const std::string header = std::string("HTTP/1.1 200 OK\r\n") + c.fields + "\r\n";
    const httptext::EntityFields fields = httptext::entityFields(header);
    EXPECT_EQ(fields.refusal, c.refusal) << c.fields;
    // A refused header has no framing to rely on, so the values in those rows are fillers and are
    // not compared.
    if (*c.refusal) continue;
    EXPECT_EQ(fields.framing, c.framing) << c.fields;
    EXPECT_EQ(fields.length, c.length) << c.fields;
  }
  EXPECT_EQ(httptext::entityFields("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n").detail, "gzip");
}

TEST_F(CHttpText, ContentRangeIsOneByteRangeOfAKnownTotal) {
  // Accepted when first <= last < total: 40-99/100 is 60 bytes, but with a total of 99 the last
  // byte would be number 98. Two Content-Range lines are refused even when they are equal, unlike
  // Content-Length.
  const struct {
    const char* fields;
    bool valid;
    int64_t first, last, total;
  } cases[] = {
      {"Content-Range: bytes 40-99/100\r\n", true, 40, 99, 100},
      {"content-range:  Bytes 0-0/1 \r\n", true, 0, 0, 1},
      {"Content-Range: bytes 4000000000-6999999999/7000000000\r\n", true, 4000000000, 6999999999, 7000000000},
      {"", false, 0, 0, 0},
      {"Content-Range: bytes 40-99/*\r\n", false, 0, 0, 0},
      {"Content-Range: bytes */100\r\n", false, 0, 0, 0},
      {"Content-Range: bytes 40-99/99\r\n", false, 0, 0, 0},  // the last byte beyond the total
      {"Content-Range: bytes 50-40/100\r\n", false, 0, 0, 0},
      {"Content-Range: bytes -40-99/100\r\n", false, 0, 0, 0},
      {"Content-Range: items 40-99/100\r\n", false, 0, 0, 0},
      {"Content-Range: bytes 40-99/100\r\nContent-Range: bytes 40-99/100\r\n", false, 0, 0, 0},
      {"X-Content-Range: bytes 40-99/100\r\n", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const httptext::ContentRange range =
        httptext::contentRange(std::string("HTTP/1.1 206 Partial Content\r\n") + c.fields + "\r\n");
    EXPECT_EQ(range.valid, c.valid) << c.fields;
    if (!c.valid) continue;
    EXPECT_EQ(range.first, c.first) << c.fields;
    EXPECT_EQ(range.last, c.last) << c.fields;
    EXPECT_EQ(range.total, c.total) << c.fields;
  }
}

TEST_F(CHttpText, TheRangeValidatorIsAStrongETagElseTheLastModifiedDate) {
  const std::string date = "Last-Modified: Tue, 22 Dec 2026 10:00:00 GMT\r\n";
  // Without an acceptable tag or date the result is empty. Two tags, a control byte inside the
  // quotes and an overlong tag each lead there; the overlong one has kMaxValidatorLength letters
  // and two quotes, so the quotes count.
  const struct {
    std::string fields;
    const char* validator;
  } cases[] = {
      {"ETag: \"64a-5f\"\r\n" + date, "\"64a-5f\""},
      {"etag:  \"64a-5f\" \r\n", "\"64a-5f\""},
      {"ETag: W/\"64a-5f\"\r\n" + date, "Tue, 22 Dec 2026 10:00:00 GMT"},  // weak: cannot guard a range
      {"ETag: W/\"64a-5f\"\r\n", ""},
      {date, "Tue, 22 Dec 2026 10:00:00 GMT"},
      {"ETag: 64a-5f\r\n" + date, "Tue, 22 Dec 2026 10:00:00 GMT"},  // not quoted: no entity tag
      {"ETag: \"a\"\r\nETag: \"b\"\r\n", ""},
      {"ETag: \"a\x01b\"\r\n", ""},
      {"ETag: \"" + std::string(httptext::kMaxValidatorLength, 'a') + "\"\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(httptext::rangeValidator("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n"), c.validator) << c.fields;
}

TEST_F(CHttpText, TheStatusLineStartsTheAnswer) {
  using httptext::StatusRead;
  // Incomplete means that more bytes may still settle it: after "HTTP/1.1 200" the next one could
  // be a fourth digit or the end of the line. A space after the third digit is enough, as in "100
  // Continue" without a line end. Malformed means that no further byte can help.
  const struct {
    const char* text;
    StatusRead read;
    int32_t status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", StatusRead::Status, 200},
      {"HTTP/1.0 404 Not Found\r\n", StatusRead::Status, 404},
      {"HTTP/1.1 200\r\n", StatusRead::Status, 200},
      {"HTTP/1.1 100 Continue", StatusRead::Status, 100},
      {"HTTP/1.1 2", StatusRead::Incomplete, 0},
      {"HTTP/1.1 200", StatusRead::Incomplete, 0},
      {"HTTP/1.1 200\r", StatusRead::Incomplete, 0},
      {"", StatusRead::Incomplete, 0},
      {"HTT", StatusRead::Incomplete, 0},
      {"garbage", StatusRead::Malformed, 0},
      // Mended: the status is never searched for in the answer.
      {"xx HTTP/1.0 200 OK", StatusRead::Malformed, 0},
      {"\r\nHTTP/1.1 200 OK", StatusRead::Malformed, 0},
      {"HTTP/1.1 2000 OK\r\n", StatusRead::Malformed, 0},
      {"HTTP/1.1 20 OK\r\n", StatusRead::Malformed, 0},
      {"HTTP/1.1 2x0 OK\r\n", StatusRead::Malformed, 0},
      {"HTTP/1.1  200 OK\r\n", StatusRead::Malformed, 0},
      {"HTTP/1.1 200\rX", StatusRead::Malformed, 0},
      {"HTTP/2 200 OK\r\n", StatusRead::Malformed, 0},
      {"http/1.1 200 OK\r\n", StatusRead::Malformed, 0},
  };
  for (const auto& c : cases) {
    const httptext::StatusLine line = httptext::readStatusLine(c.text);
    EXPECT_EQ(line.read, c.read) << c.text;
    EXPECT_EQ(line.status, c.status) << c.text;
  }
  EXPECT_TRUE(httptext::isInterimStatus(100));
  EXPECT_TRUE(httptext::isInterimStatus(103));
  // 101 is the exception here: it begins with 1 and yet does not count as interim.
  EXPECT_FALSE(httptext::isInterimStatus(101));
  EXPECT_FALSE(httptext::isInterimStatus(200));
}

TEST_F(CHttpText, HeaderEndsAfterTheFirstBlankLine) {
  std::string header;
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\nabc\r\n\r\n";
  // 15 characters, their line end and the blank line: 15 + 2 + 2 = 19. The blank line in the body
  // is not reached.
  EXPECT_EQ(httptext::extractHeader(answer.data(), static_cast<int32_t>(answer.size()), header), 19);
  EXPECT_EQ(header, "HTTP/1.1 200 OK\r\n\r\n");
  // -1 tells the caller that the header is not complete: the line has ended but no blank line has
  // come.
  EXPECT_EQ(httptext::extractHeader("HTTP/1.1 200 OK\r\n", 17, header), -1);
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
      {"pkg/a@2x.png", Below::Path, true},  // '@' beyond the first segment
      {"pkg/a%20b.zip", Below::Path, true},
      {"other:8080/x", Below::Path, true},             // a path segment: the "/" before it ends the authority
      {"http://127.0.0.1:8080/x", Below::Path, true},  // the server itself
      {"HTTP://127.0.0.1:8080/x", Below::Path, true},
      {"pkg/http://127.0.0.1:8080/x", Below::Path, true},
      {"", Below::Path, true},
      {"//other:8080/x", Below::Path, false},
      {"/\\other/x", Below::Path, false},
      {"\\\\other\\x", Below::Path, false},
      {"%2F%2Fother/x", Below::Path, false},
      {"%2f%5Cother/x", Below::Path, false},
      {"%252F%252Fother/x", Below::Path, false},  // escapes within escapes
      {"@other/x", Below::Path, false},
      {"/@other/x", Below::Path, false},
      {"%40other/x", Below::Path, false},
      {"user@other", Below::Path, false},
      {"http://other/x", Below::Path, false},
      {"http://other:8080/x", Below::Path, false},
      {"http:\\\\other\\x", Below::Path, false},
      {"http:%2F%2Fother/x", Below::Path, false},
      {"pkg/http://other:8080/x", Below::Path, false},
      {"http://127.0.0.1:9090/x", Below::Path, false},  // the server's host, another port
      {"http://127.0.0.1/x", Below::Path, false},       // port 80
      {"http://notes@127.0.0.1:8080/x", Below::Path, false},
      {"https://127.0.0.1:8080/x", Below::Path, false},
      {"ftp://127.0.0.1:8080/x", Below::Path, false},
      {"2.1", Below::QueryValue, true},
      {"1.0@beta", Below::QueryValue, true},
      {"//x", Below::QueryValue, true},  // inside a query value, not a network path
      {"http://127.0.0.1:8080/", Below::QueryValue, true},
      {"http://other:8080/", Below::QueryValue, false},
      {"x&y=http%3A%2F%2Fother", Below::QueryValue, false},
  };
  for (const char* server :
       {"http://127.0.0.1:8080/base", "127.0.0.1:8080/base", "http://127.0.0.1:8080", "HTTP://127.0.0.1:8080/base"}) {
    for (const auto& c : cases)
      EXPECT_EQ(httptext::staysOnServer(server, c.text, c.where), c.stays) << server << " + " << c.text;
  }
}

// The same for a server of an IPv6 address: its absolute URLs name it in brackets.
TEST(StaysOnServer, AnIPv6ServerIsNamedInBrackets) {
  using httptext::Below;
  const struct {
    const char* text;
    bool stays;
  } cases[] = {
      {"pkg/a.zip", true},
      {"http://[::1]:8080/x", true},
      {"HTTP://[::1]:8080/x", true},
      {"http://[::1]/x", false},       // port 80
      {"http://[::1]:9090/x", false},  // another port
      {"http://[::2]:8080/x", false},
      {"http://[::1:8080/x", false},  // a bracket left open
      {"http://::1:8080/x", false},
      {"http://127.0.0.1:8080/x", false},
      {"https://[::1]:8080/x", false},
      {"http://u@[::1]:8080/x", false},
  };
  for (const char* server : {"http://[::1]:8080/base", "[::1]:8080", "Http://[::1]:8080"}) {
    for (const auto& c : cases)
      EXPECT_EQ(httptext::staysOnServer(server, c.text, Below::Path), c.stays) << server << " + " << c.text;
  }
}

TEST(StaysOnServer, LenientReadingDecodesNestedEscapesAndTakesBackslashesForSlashes) {
  EXPECT_EQ(httptext::lenientReading("a%2Fb\\c"), "a/b/c");
  // Decoded until nothing changes: "%25252F", "%252F", "%2F", "/".
  EXPECT_EQ(httptext::lenientReading("%25252F"), "/");
  // The escape gives a backslash, which then becomes a slash as well.
  EXPECT_EQ(httptext::lenientReading("%5C%5c"), "//");
  EXPECT_EQ(httptext::lenientReading("100%"), "100%");
  // An escape needs two hexadecimal digits; anything else stays as written.
  EXPECT_EQ(httptext::lenientReading("%zz%4"), "%zz%4");
}

}  // namespace

namespace {

TEST(UrlWithoutCredentials, TheUserInformationAndTheApplicationsPasswordAreNotShown) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://127.0.0.1:8080/updates/pkg/2.0/p.001", "http://127.0.0.1:8080/updates/pkg/2.0/p.001"},
      {"http://me:secret@server/updates/x", "http://server/updates/x"},
      {"https://me@server:443/u", "https://server:443/u"},
      {"http://server/URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=2.0",
       "http://server/URLVersion?openagent&Langue=FR&nom=App&passwd=***&version=2.0"},
      {"http://server/a?passwd=x", "http://server/a?passwd=***"},
      // Only the authority holds user information: an '@' further on is the path's own.
      {"http://server/files/a@b/c?mypasswd=kept", "http://server/files/a@b/c?mypasswd=kept"},
      {"server/no-scheme", "server/no-scheme"},
  };
  for (const auto& c : cases) EXPECT_EQ(httptext::urlWithoutCredentials(c.url), c.shown) << c.url;
}

}  // namespace
