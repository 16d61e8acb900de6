#pragma once
// What the two HTTP clients of the transport share: the fixed text sizes of a request, request
// line assembly, Base64 and the host resolution step of a connection.
#include <cstddef>
#include <cstdint>
#include <string>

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

enum class LineAppend { Appended, LineTooLong, RequestTooLong };
// Appends the line and CR LF when the line and the whole request keep within their sizes;
// otherwise the request is left as it was. An empty line ends the header.
LineAppend appendRequestLine(std::string& request, const std::string& line);

// The (at most) three characters after the first "HTTP/1.0 " of the text, or failing that its
// first "HTTP/1.1 "; false when neither is there. The search is not anchored at the start.
bool findStatusCode(const char* text, std::string& code);

// RFC 4648 standard alphabet, "=" padding, no line breaks, byte by byte as stored.
std::string encodeBase64(const std::string& text);

enum class Resolved {
  Address,          // a name's first address, or a dotted address with a name
  DottedWithoutName,  // a dotted address whose reverse lookup found no name (11001, 11004): go on
  LookupFailed,     // the name lookup failed: error says why
  ReverseFailed,    // the reverse lookup of a dotted address failed otherwise: error says why
};
struct Resolution {
  Resolved outcome;
  int32_t error;     // Windows socket error number, 0 for Address
  uint32_t address;  // network byte order; the parsed address for a dotted host
};
// Dotted IPv4 text: reverse lookup, which only decides whether to go on; else a name lookup.
Resolution resolveHost(const std::string& host);

}  // namespace httptext
