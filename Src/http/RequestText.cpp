#include "http/RequestText.h"

#include <algorithm>

#include "http/HttpText.h"

namespace requesttext {

namespace {

// Appends line + CR LF when neither the line nor the whole request would exceed its size.
bool addLine(std::string& request, const std::string& line, const Refused& refused) {
  switch (httptext::appendRequestLine(request, line)) {
    case httptext::LineAppend::Appended: return true;
    case httptext::LineAppend::LineTooLong: refused(Refusal::LineTooLong, line.size()); return false;
    case httptext::LineAppend::RequestTooLong: break;
  }
  refused(Refusal::RequestTooLong, request.size() + line.size() + 2);
  return false;
}

bool addCredentials(std::string& request, const char* field, const std::optional<Credentials>& credentials,
                    const Refused& refused) {
  if (!credentials) return true;
  const size_t length = credentials->user.size() + 1 + credentials->password.size();
  if (length > httptext::kMaxCredentialsLength) {
    refused(Refusal::CredentialsTooLong, length);
    return false;
  }
  return addLine(request, field + httptext::encodeCredentials(credentials->user, credentials->password), refused);
}

std::string authority(const std::string& host, uint16_t port) { return host + ":" + std::to_string(port); }

}  // namespace

bool buildGet(const Get& get, const Refused& refused, std::string& request) {
  request.clear();
  // A URL without a path gives "GET  HTTP/1.1": sent as it is, never mended.
  return addLine(request, "GET " + get.target + " HTTP/1.1", refused) &&
         addCredentials(request, "Authorization: Basic ", get.server, refused) &&
         addLine(request, get.acceptLine, refused) && addLine(request, httptext::kAcceptLanguageLine, refused) &&
         addLine(request, httptext::kUserAgentLine, refused) &&
         addLine(request, "Host: " + authority(get.host, get.port), refused) &&
         addLine(request, get.viaProxy ? "Proxy-Connection: Close" : "Connection: Keep-Alive", refused) &&
         (!get.viaProxy || addCredentials(request, "Proxy-Authorization: Basic ", get.proxy, refused)) &&
         std::all_of(get.extraLines.begin(), get.extraLines.end(),
                     [&](const std::string& line) { return addLine(request, line, refused); }) &&
         addLine(request, "", refused);
}

bool buildConnect(const std::string& host, uint16_t port, const std::optional<Credentials>& proxy,
                  const Refused& refused, std::string& request) {
  request.clear();
  return addLine(request, "CONNECT " + authority(host, port) + " HTTP/1.1", refused) &&
         addLine(request, "Host: " + authority(host, port), refused) &&
         addLine(request, httptext::kUserAgentLine, refused) &&
         addCredentials(request, "Proxy-Authorization: Basic ", proxy, refused) && addLine(request, "", refused);
}

}  // namespace requesttext
