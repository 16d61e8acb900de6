#pragma once
// What the two HTTP clients of the transport share: the fixed text sizes of a request, request
// line assembly, Base64, the reading of URLs, settings and answers' headers, and the host
// resolution step of a connection. Free of the status record: steps give their outcome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Outcome.h"
#include "platform/IpAddress.h"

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

// The status line that starts an answer: "HTTP/1." and a digit, a space, exactly three digits,
// then a space or CR LF.
enum class StatusRead {
  Incomplete,  // the bytes so far are a beginning of such a line
  Malformed,   // a byte that cannot belong to it: no status can ever be read
  Status,
};
struct StatusLine {
  StatusRead read = StatusRead::Incomplete;
  int32_t status = 0;  // for StatusRead::Status
};
StatusLine readStatusLine(std::string_view bytes);
// 1xx answers other than 101 (which would switch protocols) come before the final answer.
bool isInterimStatus(int32_t status);

// Header text (status line to blank line) of the bytes; returns the position of the first
// entity byte, or -1 when the blank line is not among them (header then holds every byte).
int32_t extractHeader(const char* bytes, int32_t count, std::string& header);
// The values of the header's field lines named name, in order: a line after the status line
// whose text up to its first ':' is the name (compared without case). Blanks (spaces and tabs)
// around a value are removed.
std::vector<std::string> fieldValues(const std::string& header, std::string_view name);
// The first of those values; empty when there is none.
std::string headerValue(const std::string& header, const std::string& name);

// How an answer's entity ends: after Content-Length bytes, with the last chunk of a chunked
// transfer, or at the peer's close when neither is given.
enum class Framing { Length, Chunked, UntilClose };
struct EntityFields {
  Framing framing = Framing::UntilClose;
  int64_t length = 0;   // the Content-Length (64-bit: a part may exceed 2 GiB), for Framing::Length
  std::string refusal;  // not empty when the fields cannot be trusted: what is wrong
  std::string detail;   // the field's text from the answer, for the log (escape it)
};
// Refuses a Content-Length that is no decimal number or whose values differ, a Transfer-Encoding
// other than "chunked" alone, and a Content-Encoding other than "identity" (the client asks for
// none: such an entity would be read as something it is not). A Transfer-Encoding overrides
// Content-Length.
EntityFields entityFields(const std::string& header);
// Whether the answer's header lets its connection carry another request (RFC 9112, 9.3): an
// HTTP/1.1 answer unless its Connection field (or a proxy's Proxy-Connection) holds "close", an
// HTTP/1.0 one only when it holds "keep-alive"; the options compared without case.
bool keepsConnectionOpen(const std::string& header);
// The byte range of a 206 answer, from its Content-Range field "bytes first-last/total".
struct ContentRange {
  bool valid = false;  // a single range with a known total, first <= last < total
  int64_t first = 0, last = 0, total = 0;
};
// The header's Content-Range; not valid when the field is absent, repeated, in another unit, or
// has an unknown total ("*").
ContentRange contentRange(const std::string& header);
// The validator that lets a request ask for the rest of this entity (If-Range): its ETag when
// strong (a weak one cannot guard a range), else its Last-Modified date; empty when neither, or
// when the value holds a control character or exceeds kMaxValidatorLength characters.
constexpr size_t kMaxValidatorLength = 200;
std::string rangeValidator(const std::string& header);
// The field that carries a validator of rangeValidator's: "ETag" for an entity tag (quoted),
// "Last-Modified" for a date.
const char* validatorField(const std::string& validator);
// Whether a 206 answer to "If-Range: validator" carries the same validator, so that its bytes
// may join those held (RFC 9110, 15.3.7.3): its one ETag is that tag, since a 206 must repeat the
// ETag its 200 carried; for a date, its Last-Modified is that date, or absent, since a 206 need
// not repeat that field.
bool repeatsValidator(const std::string& header, const std::string& validator);
// The wait a Retry-After field asks for (RFC 9110, 10.2.3), in seconds from now (the wall
// clock's seconds since 1970): its delta-seconds, or the time until its HTTP date (0 for a date
// gone by). None for a value that is neither.
std::optional<int64_t> retryAfterSeconds(const std::string& value, int64_t now);
// The wall clock's time `seconds` from now as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string httpDateIn(int64_t seconds, int64_t now);
// ASCII letters only, in place; the text is returned.
std::string& toLowerCase(std::string& text);

constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kHttpsScheme = "https://";
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

// Schemes are compared without case (RFC 3986, 3.1): "HTTP://" and "Https://" are http and https.
enum class Scheme { None, Http, Https };
// The scheme the text starts with: "http://" or "https://" in any case, else None.
Scheme leadingScheme(std::string_view url);
// Whether the URL starts with "https://" (in any case: https is the one scheme that secures a request).
bool isSecureUrl(const std::string& url);

// Why the authority ("host[:port]") of a URL or of the proxy setting cannot be used.
enum class AuthorityFault {
  None,
  Port,     // a ':' starts a port that is not a decimal number from 1 to 65535 written with digits alone
  Literal,  // a host that starts with '[' is not an IPv6 address closed by ']' and followed by ':' or the end
};
// host:port. An IPv6 literal ("[::1]:8080") is read without its brackets; a host that starts
// with '[' is one, and nothing else is: "[127.0.0.1]" and "[name]" are refused.
struct Authority {
  std::string host;
  uint16_t port = 0;  // 0 when the port is no port
  AuthorityFault fault = AuthorityFault::None;
  bool valid() const { return fault == AuthorityFault::None; }
};
// The host as a URL and the Host field write it: an IPv6 address in brackets (RFC 3986, 3.2.2).
std::string hostInUrl(const std::string& host);
// hostInUrl(host) ":" port, for a Host field, a CONNECT target and log lines.
std::string authorityText(const std::string& host, uint16_t port);

// A URL the clients fetch: "[scheme]host[:port][/path]", "http://" looked for anywhere in the text
// when the text does not start with "https://", as the transport has always read it ("see
// http://srv/x" asks srv). The port is 80 by default, 443 for https; the path starts at the first
// "/" after the authority, empty when there is none. With a fault, the host is read as far as it
// could be (for the log line) and the port is 0.
struct Url {
  Scheme scheme = Scheme::None;  // https at the start, http anywhere, else none
  Authority authority;
  std::string path;
};
Url readUrl(const std::string& url);
// Whether a setting names a server as URL_LANCEMENT does: "http://" or "https://" (in any case) at
// its start, a host, and a port that readUrl accepts, then an optional path.
bool isServerUrl(const std::string& url);
// The proxy setting "[http://]host[:port]": unlike a URL, the port is defaultPort when there is
// none, the first seven characters go whenever "http://" (any case) is anywhere in it, and there
// is no path: all after the port's ":" is the port.
Authority readProxySetting(const std::string& setting, uint16_t defaultPort);

// The URL as a log line may show it: the user information of its authority ("user:password@")
// removed, and the value of every query argument "passwd" (the application's password) written
// "***". Nothing else changes; escape the result for the log.
std::string urlWithoutCredentials(const std::string& url);

// The text as a query value: every byte but RFC 3986's unreserved characters (letters, digits,
// "-", ".", "_", "~") as "%XX" (upper-case hexadecimal).
std::string encodeQueryValue(const std::string& text);
// A file-list line as a URL path: each segment encoded as a query value is, "/" kept between them.
// A "%" that starts an escape ("%" and two hexadecimal digits) is kept with it, since lists had to
// carry escapes while lines went out raw: "a%20b" asks for "a b", as it did; any other "%" is "%25".
std::string encodePath(const std::string& line);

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
  Addresses,     // an address written as such, or a name's addresses
  LookupFailed,  // the name lookup failed: error says why
};
struct Resolution {
  Resolved outcome = Resolved::LookupFailed;
  int32_t error = 0;                           // Windows socket error number, 0 for Addresses
  std::vector<platform::IpAddress> addresses;  // in the order to try them; at least one for Addresses
};
// Dotted IPv4 text or an IPv6 address (a URL's host without its brackets) is the address itself,
// with no lookup (a reverse one would only risk failing where the address is known); anything
// else is a name to look up, which may give several addresses, IPv6 and IPv4.
Resolution resolveHost(const std::string& host);

}  // namespace httptext
