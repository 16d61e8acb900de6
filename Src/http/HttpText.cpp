#include "http/HttpText.h"

#include <Poco/Base64Encoder.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/Resolver.h"
#include "platform/Socket.h"

namespace httptext {

LineAppend appendRequestLine(std::string& request, const std::string& line) {
  static const std::string kLineEnd = "\r\n";
  if (line.size() > kMaxRequestLineLength) return LineAppend::LineTooLong;
  if (request.size() + line.size() + kLineEnd.size() > kMaxRequestLength) return LineAppend::RequestTooLong;
  request += line;
  request += kLineEnd;
  return LineAppend::Appended;
}

bool findStatusCode(const char* text, std::string& code) {
  static const char kHttp10[] = "HTTP/1.0 ";
  static const char kHttp11[] = "HTTP/1.1 ";
  const char* marker = std::strstr(text, kHttp10);
  if (!marker) marker = std::strstr(text, kHttp11);
  code.clear();
  if (!marker) return false;
  const char* digits = marker + sizeof kHttp10 - 1;
  for (size_t i = 0; i < 3 && digits[i] != '\0'; ++i) code += digits[i];
  return true;
}

Outcome statusOutcome(const char* text) {
  static constexpr int32_t kOkStatus = 200;
  std::string status;
  findStatusCode(text, status);
  if (status.size() != 3) return Outcome::failure(code::kNoHttpStatus);
  const auto value = static_cast<int32_t>(std::strtol(status.c_str(), nullptr, 10));
  return value == kOkStatus ? Outcome::success() : Outcome::failure(code::kHttpStatus, value);
}

int32_t extractHeader(const char* bytes, int32_t count, std::string& header) {
  static const char kEnd[] = "\r\n\r\n";
  for (int32_t i = 4; i < count; ++i) {
    if (std::memcmp(bytes + i - 3, kEnd, 4) == 0) {
      header.assign(bytes, static_cast<size_t>(i) + 1);
      return i + 1;
    }
  }
  header.assign(bytes, static_cast<size_t>(std::max(count, 0)));
  return -1;
}

std::string headerValue(const std::string& header, const std::string& name) {
  std::string lowerHeader = header;
  std::string lowerName = name;
  const size_t found = toLowerCase(lowerHeader).find(toLowerCase(lowerName));
  if (found == std::string::npos) return {};
  size_t at = header.find(':', found);
  if (at == std::string::npos) return {};
  at = header.find_first_not_of(' ', at + 1);
  if (at == std::string::npos) return {};
  return header.substr(at, header.find_first_of("\r\n", at) - at);
}

int64_t announcedLength(const std::string& header) {
  return std::strtoll(headerValue(header, "Content-Length").c_str(), nullptr, 10);
}

std::string& toLowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

size_t scanHostAndPort(const std::string& text, size_t at, bool stopAtSlash, uint16_t& port, std::string& host) {
  host.clear();
  bool readingPort = false;
  for (; at < text.size() && !(stopAtSlash && text[at] == '/'); ++at) {
    const char c = text[at];
    if (c == ':') {
      port = 0;
      readingPort = true;
    } else if (readingPort) {
      port = static_cast<uint16_t>(port * 10 + (c - '0'));
    } else {
      host += c;
    }
  }
  return at;
}

bool isSecureUrl(const std::string& url) { return url.compare(0, kHttpsScheme.size(), kHttpsScheme) == 0; }

std::string readUrl(const std::string& url, uint16_t& port, std::string& host) {
  if (isSecureUrl(url)) {
    port = kHttpsPort;
    return url.substr(scanHostAndPort(url, kHttpsScheme.size(), true, port, host));
  }
  port = 80;
  const size_t scheme = url.find(kHttpScheme);
  return url.substr(
      scanHostAndPort(url, scheme == std::string::npos ? 0 : scheme + kHttpScheme.size(), true, port, host));
}

void readProxySetting(const std::string& setting, uint16_t& port, std::string& host) {
  const bool withScheme = setting.find(kHttpScheme) != std::string::npos;
  scanHostAndPort(setting, withScheme ? kHttpScheme.size() : 0, false, port, host);
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One round of percent-decoding; false when there was nothing to decode.
bool decodeEscapesOnce(std::string& text) {
  std::string decoded;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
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

bool sameHostName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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
    std::replace(reading.begin(), reading.end(), '\\', '/');
  } while (decodeEscapesOnce(reading));
  return reading;
}

bool staysOnServer(const std::string& serverUrl, const std::string& text, Below where) {
  static const char kEndOfAuthority[] = "/?#";
  const std::string reading = lenientReading(text);
  uint16_t serverPort = 0;
  std::string serverHost;
  readUrl(serverUrl, serverPort, serverHost);
  // A reader that looks for the scheme anywhere in the URL, ours among them when the server URL
  // has none, goes where the first absolute URL inside points.
  for (size_t at = reading.find("://"); at != std::string::npos; at = reading.find("://", at + 1)) {
    const size_t from = at + 3;
    const std::string authority = reading.substr(from, reading.find_first_of(kEndOfAuthority, from) - from);
    uint16_t port = 80;
    std::string host;
    scanHostAndPort(authority, 0, false, port, host);
    if (!sameHostName(schemeBefore(reading, at), "http") || authority.find('@') != std::string::npos ||
        port != serverPort || !sameHostName(host, serverHost))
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
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    encoder.close();
  }
  return encoded.str();
}

std::string encodeCredentials(const std::string& user, const std::string& password) {
  return encodeBase64(user + ":" + password);
}

Resolution resolveHost(const std::string& host) {
  uint32_t address = 0;
  if (!platform::parseDottedAddress(host, address)) {
    const int32_t error = platform::lookupHost(host, address);
    return {error ? Resolved::LookupFailed : Resolved::Address, error, address};
  }
  std::string name;
  const int32_t error = platform::lookupAddress(address, name);
  if (error == 0) return {Resolved::Address, 0, address};
  const bool withoutName = error == platform::kWsaNoData || error == platform::kWsaHostNotFound;
  return {withoutName ? Resolved::DottedWithoutName : Resolved::ReverseFailed, error, address};
}

}  // namespace httptext
