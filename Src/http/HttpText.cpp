#include "http/HttpText.h"

#include <Poco/Base64Encoder.h>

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
