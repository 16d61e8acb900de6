#include "http/HttpText.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/ByteEscape.h"
#include "platform/Resolver.h"
#include "platform/Socket.h"

namespace httptext {

LineAppend appendRequestLine(std::string& request, const std::string& line) {
  static const std::string kLineEnd = "\r\n";
  if (line.size() > kMaxRequestLineLength) return LineAppend::LineTooLong;
  // The CR LF counts towards the request's size but not the line's, and both checks come before
  // the first append, so a refusal leaves no half-written line.
  if (request.size() + line.size() + kLineEnd.size() > kMaxRequestLength) return LineAppend::RequestTooLong;
  request += line;
  request += kLineEnd;
  return LineAppend::Appended;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

StatusLine readStatusLine(std::string_view bytes) {
  static constexpr std::string_view kVersion = "HTTP/1.";
  // Positions after "HTTP/1.": the minor digit, a space, three digits, then a space or CR LF.
  static constexpr size_t kMinor = 7, kSpace = 8, kCode = 9, kAfterCode = 12;
  // Judges one byte by its position alone, which lets a line that has only partly arrived be
  // checked as far as it goes.
  auto matches = [&bytes](size_t at) {
    const char c = bytes[at];
    if (at < kMinor) return c == kVersion[at];
    if (at == kSpace) return c == ' ';
    if (at < kAfterCode) return isDigit(c);
    if (at == kAfterCode) return c == ' ' || c == '\r';
    return c == '\n';  // the LF of a line without reason phrase
  };
  // "HTTP/1.1 200 " is settled by 13 bytes, but a CR at position 12 asks for a 14th, the LF:
  // "HTTP/1.1 200" and a CR alone is still Incomplete.
  const size_t needed = bytes.size() > kAfterCode && bytes[kAfterCode] == '\r' ? kAfterCode + 2 : kAfterCode + 1;
  // The bytes present are checked before their number, so a wrong beginning is Malformed at once
  // instead of waiting for more.
  for (size_t at = 0; at < std::min(bytes.size(), needed); ++at) {
    if (!matches(at)) return {StatusRead::Malformed, 0};
  }
  if (bytes.size() < needed) return {StatusRead::Incomplete, 0};
  const int32_t status = (bytes[kCode] - '0') * 100 + (bytes[kCode + 1] - '0') * 10 + (bytes[kCode + 2] - '0');
  return {StatusRead::Status, status};
}

bool isInterimStatus(int32_t status) {
  static constexpr int32_t kSwitchingProtocols = 101;
  return status >= 100 && status < 200 && status != kSwitchingProtocols;
}

int32_t extractHeader(const char* bytes, int32_t count, std::string& header) {
  static const char kEnd[] = "\r\n\r\n";
  // i is the index of the blank line's last LF, so i + 1 is both the header's length and the
  // entity's offset: "HTTP/1.1 200 OK" and two CR LF match at i = 18 and give 19.
  for (int32_t i = 4; i < count; ++i) {
    if (std::memcmp(bytes + i - 3, kEnd, 4) == 0) {
      header.assign(bytes, static_cast<size_t>(i) + 1);
      return i + 1;
    }
  }
  header.assign(bytes, static_cast<size_t>(std::max(count, 0)));
  return -1;
}

namespace {

constexpr const char* kBlanks = " \t";

std::string withoutBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

bool sameText(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts keep negative chars out of std::tolower, where they are undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The comma-separated elements of every value of the field, without blanks; empty ones left out.
std::vector<std::string> listElements(const std::string& header, std::string_view name) {
  std::vector<std::string> elements;
  for (const std::string& value : fieldValues(header, name)) {
    std::istringstream list(value);
    for (std::string element; std::getline(list, element, ',');) {
      element = withoutBlanks(element);
      if (!element.empty()) elements.push_back(element);
    }
  }
  return elements;
}

std::string joinedValues(const std::string& header, std::string_view name) {
  std::string joined;
  for (const std::string& value : fieldValues(header, name)) joined += (joined.empty() ? "" : ", ") + value;
  return joined;
}

// framing stays at its default here, so a caller has to look at refusal before it uses framing or
// length.
EntityFields refused(const char* refusal, const std::string& header, std::string_view name) {
  EntityFields fields;
  fields.refusal = refusal;
  fields.detail = joinedValues(header, name);
  return fields;
}

// At most 18 digits: any such number fits in 64 bits.
bool readLength(const std::string& text, int64_t& length) {
  static constexpr size_t kMaxDigits = 18;
  // The digit test also refuses signs and blanks, which strtoll would accept. length is untouched
  // on failure, and leading zeros count among the 18 digits.
  if (text.empty() || text.size() > kMaxDigits || !std::all_of(text.begin(), text.end(), isDigit)) return false;
  length = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

std::vector<std::string> fieldValues(const std::string& header, std::string_view name) {
  static const std::string kLineEnd = "\r\n";
  std::vector<std::string> values;
  // The status line is no field: the first field line starts after its CR LF.
  size_t line = header.find(kLineEnd);
  // line stands on the CR LF that ends the previous line. The loop stops once nothing follows that
  // CR LF, so a header cut short is read up to its last byte.
  for (; line != std::string::npos && line + kLineEnd.size() < header.size();) {
    line += kLineEnd.size();
    const size_t end = std::min(header.find(kLineEnd, line), header.size());
    const size_t colon = header.find(':', line);
    // A line without ':' finds the colon of a later line, or npos, and the comparison with end
    // rejects both. The name must fill everything before the colon: a blank between them prevents
    // the match.
    if (colon < end && sameText(std::string_view(header).substr(line, colon - line), name))
      values.push_back(withoutBlanks(header.substr(colon + 1, end - colon - 1)));
    line = end < header.size() ? end : std::string::npos;
  }
  return values;
}

std::string headerValue(const std::string& header, const std::string& name) {
  const std::vector<std::string> values = fieldValues(header, name);
  return values.empty() ? std::string() : values.front();
}

EntityFields entityFields(const std::string& header) {
  static constexpr std::string_view kContentLength = "Content-Length", kTransferEncoding = "Transfer-Encoding",
                                    kContentEncoding = "Content-Encoding";
  const std::vector<std::string> codings = listElements(header, kContentEncoding);
  // all_of holds for an empty list, so an absent Content-Encoding passes. This test comes first
  // and applies whatever the framing.
  if (!std::all_of(codings.begin(), codings.end(), [](const std::string& c) { return sameText(c, "identity"); }))
    return refused("Content-Encoding non demandé", header, kContentEncoding);
  const std::vector<std::string> transfer = listElements(header, kTransferEncoding);
  EntityFields fields;
  // A field present with no coding in it says nothing the client can read either.
  if (!fieldValues(header, kTransferEncoding).empty()) {
    // "gzip, chunked" gives two elements and is refused, as is "chunked" sent twice, whether in
    // one field or in two.
    if (transfer.size() != 1 || !sameText(transfer.front(), "chunked"))
      return refused("Transfer-Encoding non pris en charge", header, kTransferEncoding);
    fields.framing = Framing::Chunked;
    return fields;
  }
  const std::vector<std::string> lengths = listElements(header, kContentLength);
  // A field present with nothing in it is no number either.
  if (lengths.empty() && !fieldValues(header, kContentLength).empty())
    return refused("Content-Length invalide", header, kContentLength);
  for (const std::string& text : lengths) {
    int64_t length = 0;
    if (!readLength(text, length)) return refused("Content-Length invalide", header, kContentLength);
    // framing doubles as the mark that a length was already read. Values are compared as numbers:
    // "5, 5" and "5, 05" are accepted, "5, 6" is refused.
    if (fields.framing == Framing::Length && length != fields.length)
      return refused("Content-Length différents", header, kContentLength);
    fields.framing = Framing::Length;
    fields.length = length;
  }
  return fields;
}

bool keepsConnectionOpen(const std::string& header) {
  std::vector<std::string> options = listElements(header, "Connection");
  const std::vector<std::string> proxyOptions = listElements(header, "Proxy-Connection");
  options.insert(options.end(), proxyOptions.begin(), proxyOptions.end());
  const auto holds = [&options](std::string_view option) {
    return std::any_of(options.begin(), options.end(), [option](const std::string& o) { return sameText(o, option); });
  };
  if (holds("close")) return false;
  static constexpr std::string_view kVersion10 = "HTTP/1.0";
  return header.compare(0, kVersion10.size(), kVersion10) != 0 || holds("keep-alive");
}

ContentRange contentRange(const std::string& header) {
  static constexpr std::string_view kUnit = "bytes ";
  const std::vector<std::string> values = fieldValues(header, "Content-Range");
  ContentRange range;
  // The view's substr clamps to a value shorter than the unit, which then differs in size and is
  // turned down before the string is cut at that offset.
  if (values.size() != 1 || !sameText(std::string_view(values.front()).substr(0, kUnit.size()), kUnit)) return range;
  const std::string spec = values.front().substr(kUnit.size());
  const size_t dash = spec.find('-'), slash = spec.find('/');
  // A slash before the dash would make the length computed for last wrap around. For
  // "500-999/1234", dash is 3 and slash 7, giving 500, 999 and 1234.
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return range;
  if (!readLength(spec.substr(0, dash), range.first) ||
      !readLength(spec.substr(dash + 1, slash - dash - 1), range.last) ||
      !readLength(spec.substr(slash + 1), range.total))
    return range;
  range.valid = range.first <= range.last && range.last < range.total;
  return range;
}

namespace {
// A validator goes back to the server in a request line and into the state file: printable and short.
bool usableValidator(const std::string& text) {
  return !text.empty() && text.size() <= kMaxValidatorLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}
}  // namespace

std::string rangeValidator(const std::string& header) {
  const std::vector<std::string> tags = fieldValues(header, "ETag");
  // The size test keeps a lone quote from serving as both opening and closing one. A weak tag
  // starts with W, so it fails the first-character test and the date is tried instead.
  if (tags.size() == 1 && tags.front().size() >= 2 && tags.front().front() == '"' && tags.front().back() == '"' &&
      usableValidator(tags.front()))
    return tags.front();
  const std::vector<std::string> dates = fieldValues(header, "Last-Modified");
  return dates.size() == 1 && usableValidator(dates.front()) ? dates.front() : std::string();
}

const char* validatorField(const std::string& validator) {
  return !validator.empty() && validator.front() == '"' ? "ETag" : "Last-Modified";
}

bool repeatsValidator(const std::string& header, const std::string& validator) {
  const char* const field = validatorField(validator);
  const std::vector<std::string> values = fieldValues(header, field);
  if (values.empty()) return field != std::string_view("ETag");
  return values.size() == 1 && values.front() == validator;
}

std::string& toLowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

namespace {

// The position of needle in text, letters compared without case; npos when absent.
size_t findWithoutCase(std::string_view text, std::string_view needle) {
  const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameText(text.substr(0, prefix.size()), prefix);
}

// The port written from from to end: a decimal number from 1 to 65535 in digits alone.
AuthorityFault readPort(const std::string& text, size_t from, size_t end, uint16_t& port) {
  static constexpr uint32_t kLargestPort = 65535;
  uint32_t value = 0;
  bool valid = from < end;
  // Stops as soon as the value leaves the range: it cannot overflow.
  for (size_t i = from; valid && i < end; ++i) {
    valid = isDigit(text[i]);
    if (valid) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    valid = valid && value <= kLargestPort;
  }
  valid = valid && value >= 1;
  port = valid ? static_cast<uint16_t>(value) : 0;
  return valid ? AuthorityFault::None : AuthorityFault::Port;
}

// "[v6address]" then the end or ":port", from start (a '[') to end.
AuthorityFault readLiteral(const std::string& text, size_t start, size_t end, Authority& read) {
  const size_t close = text.find(']', start);
  platform::IpAddress address;
  const bool closed = close < end;
  read.host.assign(text, start + 1, (closed ? close : end) - start - 1);
  const bool literal =
      closed && read.host.find(':') != std::string::npos && platform::IpAddress::parse(read.host, address);
  if (!literal || (close + 1 < end && text[close + 1] != ':')) {
    read.port = 0;
    return AuthorityFault::Literal;
  }
  return close + 1 == end ? AuthorityFault::None : readPort(text, close + 2, end, read.port);
}

// Reads "host[:port]" from a position on, stopping at the end, or at the first '/' when asked;
// at is left where it stopped. read.port keeps its value when there is no port.
void scanAuthority(const std::string& text, size_t& at, bool stopAtSlash, Authority& read) {
  const size_t end = stopAtSlash ? std::min(text.find('/', at), text.size()) : text.size();
  const size_t start = std::min(at, end);
  at = end;
  if (start < end && text[start] == '[') {
    read.fault = readLiteral(text, start, end, read);
    return;
  }
  const size_t colon = std::min(text.find(':', start), end);
  read.host.assign(text, start, colon - start);
  read.fault = colon == end ? AuthorityFault::None : readPort(text, colon + 1, end, read.port);
}

}  // namespace

Scheme leadingScheme(std::string_view url) {
  if (startsWith(url, kHttpsScheme)) return Scheme::Https;
  return startsWith(url, kHttpScheme) ? Scheme::Http : Scheme::None;
}

bool isSecureUrl(const std::string& url) { return leadingScheme(url) == Scheme::Https; }

std::string hostInUrl(const std::string& host) { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

std::string authorityText(const std::string& host, uint16_t port) {
  return hostInUrl(host) + ":" + std::to_string(port);
}

Url readUrl(const std::string& url) {
  Url read;
  size_t at = 0;
  if (isSecureUrl(url)) {
    read.scheme = Scheme::Https;
    read.authority.port = kHttpsPort;
    at = kHttpsScheme.size();
  } else {
    read.authority.port = kHttpPort;
    const size_t scheme = findWithoutCase(url, kHttpScheme);
    if (scheme != std::string::npos) {
      read.scheme = Scheme::Http;
      at = scheme + kHttpScheme.size();
    }
  }
  scanAuthority(url, at, true, read.authority);
  read.path = url.substr(at);
  return read;
}

bool isServerUrl(const std::string& url) {
  const Url read = readUrl(url);
  return leadingScheme(url) != Scheme::None && read.authority.valid() && !read.authority.host.empty();
}

Authority readProxySetting(const std::string& setting, uint16_t defaultPort) {
  Authority read;
  read.port = defaultPort;
  size_t at = findWithoutCase(setting, kHttpScheme) != std::string::npos ? kHttpScheme.size() : 0;
  scanAuthority(setting, at, false, read);
  return read;
}

namespace {
// The value of every query argument named name, from the '?' on, replaced by mask.
std::string maskedArgument(std::string url, const std::string& name, const std::string& mask) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  for (size_t at = query; at < url.size(); ++at) {
    if (url[at] != '?' && url[at] != '&') continue;
    if (url.compare(at + 1, name.size() + 1, name + "=") != 0) continue;
    const size_t value = at + 1 + name.size() + 1;
    const size_t end = std::min(url.find('&', value), url.size());
    url.replace(value, end - value, mask);
  }
  return url;
}

bool isUnreserved(unsigned char byte) {
  const char c = static_cast<char>(byte);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Whether a percent-escape ("%" and two hexadecimal digits) starts at that position.
bool escapeAt(const std::string& text, size_t at) {
  return text[at] == '%' && at + 2 < text.size() && hexDigit(text[at + 1]) >= 0 && hexDigit(text[at + 2]) >= 0;
}
}  // namespace

std::string urlWithoutCredentials(const std::string& url) {
  std::string shown = url;
  const size_t scheme = shown.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t authorityEnd = std::min(shown.find_first_of("/?#", authority), shown.size());
  const size_t user = shown.rfind('@', authorityEnd);
  if (user != std::string::npos && user >= authority) shown.erase(authority, user + 1 - authority);
  return maskedArgument(shown, "passwd", "***");
}

std::string encodeQueryValue(const std::string& text) { return byteEscaped(text, "%", isUnreserved); }

std::string encodePath(const std::string& line) {
  std::string encoded;
  for (size_t at = 0; at < line.size(); ++at) {
    if (escapeAt(line, at)) {
      encoded.append(line, at, 3);
      at += 2;
    } else {
      encoded +=
          byteEscaped(line.substr(at, 1), "%", [](unsigned char byte) { return isUnreserved(byte) || byte == '/'; });
    }
  }
  return encoded;
}

namespace {

// One round of percent-decoding; false when there was nothing to decode.
bool decodeEscapesOnce(std::string& text) {
  std::string decoded;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (escapeAt(text, i)) {
      decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
      any = true;
    } else {
      decoded += text[i];
    }
  }
  text.swap(decoded);
  return any;
}

// The scheme name that ends where "://" starts: letters, digits, '+', '-' and '.'.
std::string schemeBefore(const std::string& text, size_t end) {
  size_t start = end;
  auto inScheme = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  };
  while (start > 0 && inScheme(text[start - 1])) --start;
  return text.substr(start, end - start);
}

bool hasAt(const std::string& text, size_t at, char c) { return at < text.size() && text[at] == c; }

}  // namespace

std::string lenientReading(const std::string& text) {
  std::string reading = text;
  // Each round that decodes something makes the text shorter: the loop ends.
  do {
    // The replacement is inside the loop because decoding can produce new backslashes: "%255C"
    // becomes "%5C", then a backslash, then "/" in the last round, which finds nothing left to
    // decode.
    std::replace(reading.begin(), reading.end(), '\\', '/');
  } while (decodeEscapesOnce(reading));
  return reading;
}

bool staysOnServer(const std::string& serverUrl, const std::string& text, Below where) {
  static const char kEndOfAuthority[] = "/?#";
  const std::string reading = lenientReading(text);
  const Authority server = readUrl(serverUrl).authority;
  // A reader that looks for the scheme anywhere in the URL, ours among them when the server URL
  // has none, goes where the first absolute URL inside points.
  for (size_t at = reading.find("://"); at != std::string::npos; at = reading.find("://", at + 1)) {
    const size_t from = at + 3;
    const std::string authority = reading.substr(from, reading.find_first_of(kEndOfAuthority, from) - from);
    Authority pointed;
    pointed.port = kHttpPort;
    size_t start = 0;
    scanAuthority(authority, start, false, pointed);
    // An authority that cannot be read leads nowhere this client would go: refused as leading elsewhere.
    if (!pointed.valid() || !sameText(schemeBefore(reading, at), "http") || authority.find('@') != std::string::npos ||
        pointed.port != server.port || !sameText(pointed.host, server.host))
      return false;
  }
  if (where == Below::QueryValue) return true;
  const size_t start = hasAt(reading, 0, '/') ? 1 : 0;
  if (hasAt(reading, start, '/')) return false;
  return reading.find('@', start) >= reading.find_first_of(kEndOfAuthority, start);
}

std::string encodeBase64(const std::string& text) {
  std::ostringstream encoded;
  {
    Poco::Base64Encoder encoder(encoded);
    // Zero turns off the encoder's line breaks, which would otherwise split a long value and break
    // the header line that carries it.
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    // Base64 works on groups of three bytes: closing writes the last, incomplete group and its
    // padding, so it must come before the stream is read.
    encoder.close();
  }
  return encoded.str();
}

std::string encodeCredentials(const std::string& user, const std::string& password) {
  return encodeBase64(user + ":" + password);
}

Resolution resolveHost(const std::string& host) {
  Resolution resolution;
  platform::IpAddress address;
  if (platform::IpAddress::parse(host, address)) {
    resolution.addresses.push_back(address);
  } else {
    resolution.error = platform::lookupHost(host, resolution.addresses);
  }
  resolution.outcome = resolution.error ? Resolved::LookupFailed : Resolved::Addresses;
  return resolution;
}

// Digits beyond these many seconds (three centuries) say "much later" as well as the value would.
constexpr int64_t kLongestDelta = int64_t{10000000000};

std::optional<int64_t> retryAfterSeconds(const std::string& value, int64_t now) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string text = value.substr(first, value.find_last_not_of(" \t") + 1 - first);
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    int64_t seconds = 0;
    for (char digit : text) seconds = std::min(kLongestDelta, seconds * 10 + (digit - '0'));
    return seconds;
  }
  Poco::DateTime date;
  int zone = 0;
  // The three forms of an HTTP date, and the others the parser knows, by their look.
  if (!Poco::DateTimeParser::tryParse(text, date, zone)) return std::nullopt;
  date.makeUTC(zone);
  const int64_t at = date.timestamp().epochTime();
  return std::clamp<int64_t>(at - now, 0, kLongestDelta);
}

std::string httpDateIn(int64_t seconds, int64_t now) {
  const Poco::Timestamp at = Poco::Timestamp::fromEpochTime(static_cast<std::time_t>(now + seconds));
  return Poco::DateTimeFormatter::format(at, Poco::DateTimeFormat::HTTP_FORMAT);
}

}  // namespace httptext
