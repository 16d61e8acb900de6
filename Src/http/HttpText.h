#pragma once
// What the two HTTP clients of the transport share: the fixed text sizes of a request, request
// line assembly, Base64, the reading of URLs, settings and answers' headers, and the host
// resolution step of a connection. Free of the status record: steps give their outcome.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Outcome.h"

namespace httptext {

// Longest texts (characters, without terminator). A longer text is refused, never cut, so that
// a request is never silently turned into a different one.
constexpr size_t kMaxHostLength = 255;
constexpr size_t kMaxAgentUrlLength = 511;
constexpr size_t kMaxCredentialsLength = 255;
constexpr size_t kMaxRequestLineLength = 1027;
constexpr size_t kMaxRequestLength = 1999;
// Status line to blank line included.
constexpr size_t kMaxHeaderLength = 1023;

// Header lines of the requests. The transport accepts "*/*" as well; the probe's Accept line
// stops before it, as the probe has always sent it: the two differ on purpose.
constexpr const char* kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, */*";
constexpr const char* kProbeAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword";
constexpr const char* kAcceptLanguageLine = "Accept-Language: fr";
constexpr const char* kUserAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";

enum class LineAppend { Appended, LineTooLong, RequestTooLong };
// Appends the line and CR LF when the line and the whole request keep within their sizes;
// otherwise the request is left as it was. An empty line ends the header.
LineAppend appendRequestLine(std::string& request, const std::string& line);

// The (at most) three characters after the first "HTTP/1.0 " of the text, or failing that its
// first "HTTP/1.1 "; false when neither is there. The search is not anchored at the start.
bool findStatusCode(const char* text, std::string& code);

// The status a status line gives: success for 200; (-10001, its leading decimal value) for any
// other three characters found by findStatusCode; (-8, 0) when there are fewer or none.
Outcome statusOutcome(const char* text);

// Header text (status line to blank line) of the bytes; returns the position of the first
// entity byte, or -1 when the blank line is not among them (header then holds every byte).
int32_t extractHeader(const char* bytes, int32_t count, std::string& header);
// Value of the first field whose name occurs in the header (compared without case, anywhere,
// even inside another field's name), blanks after ":" skipped, up to the end of its line.
std::string headerValue(const std::string& header, const std::string& name);
// The leading decimal value of the Content-Length field (64-bit: a part may exceed 2 GiB); 0
// when the field is absent or does not start with a digit.
int64_t announcedLength(const std::string& header);
// ASCII letters only, in place; the text is returned.
std::string& toLowerCase(std::string& text);

constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kHttpsScheme = "https://";
constexpr uint16_t kHttpsPort = 443;
// Whether the URL starts with "https://" (in lower case: no other spelling secures a request).
bool isSecureUrl(const std::string& url);

// Reads "host[:port]" from a position on: a ':' starts the port, each later character c makes it
// port * 10 + (c - '0') in 16-bit arithmetic without a digit check, as the original reader does.
// Stops at the end, or at the first '/' when asked. Returns where it stopped.
size_t scanHostAndPort(const std::string& text, size_t at, bool stopAtSlash, uint16_t& port, std::string& host);
// "[http://]host[:port][/path]" (the scheme looked for anywhere in the text): host and port, 80
// by default; returns the path from its "/" on, empty when there is none. A URL that starts with
// "https://" is read after it, with port 443 by default.
std::string readUrl(const std::string& url, uint16_t& port, std::string& host);
// The proxy setting "[http://]host[:port]": unlike a URL, port keeps its value when there is none,
// the first seven characters go whenever "http://" is anywhere in it, everything after ":" counts
// as a digit, and there is no path.
void readProxySetting(const std::string& setting, uint16_t& port, std::string& host);

// The text as a lenient reader (a proxy, a server) may take it: percent-escapes decoded as
// deeply as they nest, and '\' read as '/'.
std::string lenientReading(const std::string& text);

// Where a text from outside goes below the server URL: a file-list line becomes a path, a
// version name a query value.
enum class Below { Path, QueryValue };
// Whether a text from outside keeps every reader of the URL it goes into on the server that
// serverUrl names, the text read leniently: an absolute URL inside it ("scheme://authority",
// wherever it stands) is an "http" one of that server's host and port, without user
// information; and a path neither starts a network path ("//host" after the "/" that joins it)
// nor holds '@' in its first segment ("user@host").
bool staysOnServer(const std::string& serverUrl, const std::string& text, Below where);

// RFC 4648 standard alphabet, "=" padding, no line breaks, byte by byte as stored.
std::string encodeBase64(const std::string& text);
// Base64 of "user:password", for a Basic authorisation line.
std::string encodeCredentials(const std::string& user, const std::string& password);

enum class Resolved {
  Address,            // a name's first address, or a dotted address with a name
  DottedWithoutName,  // a dotted address whose reverse lookup found no name (11001, 11004): go on
  LookupFailed,       // the name lookup failed: error says why
  ReverseFailed,      // the reverse lookup of a dotted address failed otherwise: error says why
};
struct Resolution {
  Resolved outcome;
  int32_t error;     // Windows socket error number, 0 for Address
  uint32_t address;  // network byte order; the parsed address for a dotted host
};
// Dotted IPv4 text: reverse lookup, which only decides whether to go on; else a name lookup.
Resolution resolveHost(const std::string& host);

}  // namespace httptext
