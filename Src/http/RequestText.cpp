#include "http/RequestText.h"

#include <algorithm>

#include "base/Log.h"
#include "http/HttpText.h"

namespace ondravel::http {

namespace {

// Appends line + CR LF when neither the line nor the whole request would exceed its size.
bool addLine(std::string& request, const std::string& line, const Refused& refused) {
  switch (httptext::appendRequestLine(request, line)) {
    case httptext::LineAppend::Appended: return true;
    case httptext::LineAppend::LineTooLong: refused(TextRefusal::LineTooLong, line.size()); return false;
    case httptext::LineAppend::RequestTooLong: break;
  }
  refused(TextRefusal::RequestTooLong, request.size() + line.size() + 2);
  return false;
}

bool addCredentials(std::string& request, const char* field, const std::optional<Credentials>& credentials,
                    const Refused& refused) {
  if (!credentials) return true;
  const size_t length = credentials->user.size() + 1 + credentials->password.size();
  if (length > httptext::kMaxCredentialsLength) {
    refused(TextRefusal::CredentialsTooLong, length);
    return false;
  }
  return addLine(request, field + httptext::encodeCredentials(credentials->user, credentials->password), refused);
}

// The transport's words for a text beyond its bound.
void refuseLength(size_t length, size_t longest, const char* what) {
  OND_LOG_ERROR_REPORT("CHttp::fitsIn", std::string("Erreur texte trop long : ") + what + " de " +
                                            std::to_string(length) + " caractères (au plus " + std::to_string(longest) +
                                            "), requête non envoyée");
}

}  // namespace

bool buildGet(const GetRequest& get, const Refused& refused, std::string& request) {
  request.clear();
  // A URL without a path gives "GET  HTTP/1.1": sent as it is, never mended.
  return addLine(request, "GET " + get.target + " HTTP/1.1", refused) &&
         addCredentials(request, "Authorization: Basic ", get.server, refused) &&
         addLine(request, get.acceptLine, refused) && addLine(request, httptext::kAcceptLanguageLine, refused) &&
         addLine(request, httptext::kUserAgentLine, refused) &&
         addLine(request, "Host: " + httptext::authorityText(get.host, get.port), refused) &&
         addLine(request,
                 !get.viaProxy     ? "Connection: Keep-Alive"
                 : get.keptByProxy ? "Proxy-Connection: Keep-Alive"
                                   : "Proxy-Connection: Close",
                 refused) &&
         (!get.viaProxy || addCredentials(request, "Proxy-Authorization: Basic ", get.proxy, refused)) &&
         std::all_of(get.extraLines.begin(), get.extraLines.end(),
                     [&](const std::string& line) { return addLine(request, line, refused); }) &&
         addLine(request, "", refused);
}

bool buildConnect(const std::string& host, uint16_t port, const std::optional<Credentials>& proxy,
                  const Refused& refused, std::string& request) {
  request.clear();
  return addLine(request, "CONNECT " + httptext::authorityText(host, port) + " HTTP/1.1", refused) &&
         addLine(request, "Host: " + httptext::authorityText(host, port), refused) &&
         addLine(request, httptext::kUserAgentLine, refused) &&
         addCredentials(request, "Proxy-Authorization: Basic ", proxy, refused) && addLine(request, "", refused);
}

void refusedText(TextRefusal refusal, size_t length) {
  switch (refusal) {
    case TextRefusal::CredentialsTooLong: refuseLength(length, httptext::kMaxCredentialsLength, "identifiants"); return;
    case TextRefusal::LineTooLong: refuseLength(length, httptext::kMaxRequestLineLength, "ligne de requête"); return;
    case TextRefusal::RequestTooLong: break;
  }
  refuseLength(length, httptext::kMaxRequestLength, "requête");
}

bool fitsIn(const std::string& text, size_t longest, const char* what) {
  if (text.size() <= longest) return true;
  refuseLength(text.size(), longest, what);
  return false;
}

bool withoutControlCharacters(const std::string& text) {
  const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  // The transport's step that sends the request names the refusal, whichever text it was.
  if (!clean) OND_LOG_ERROR_REPORT("CHttp::downloadData", "Erreur URL avec caractère de contrôle, requête non envoyée");
  return clean;
}

}  // namespace ondravel::http
