#include "http/CHttpPing.h"

#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "http/CHttp.h"
#include "http/HttpText.h"

namespace {

constexpr const char* kOp = "CHttpPing";
constexpr int32_t kDefaultBufferSize = 3000;
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword";
constexpr const char* kAcceptLanguage = "Accept-Language: fr";
constexpr const char* kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";

void logError(const std::string& text) { OND_LOG_ERROR(kOp, text); }

}  // namespace

void CHttpPing::setProxy(const std::string& host, uint16_t port, const std::string& user,
                         const std::string& password) {
  m_proxyHost = host;
  m_proxyPort = port;
  m_proxyUser = user;
  m_proxyPassword = password;
  m_useProxy = !m_proxyHost.empty() && m_proxyPort != 0;
}

bool CHttpPing::ping(const std::string& host, int32_t attempts, uint32_t baseTimeoutMs) {
  m_baseTimeoutMs = baseTimeoutMs;
  m_longTimeoutMs = 3 * baseTimeoutMs;
  bool reachable = false;
  for (int32_t attempt = 1; attempt <= attempts && !reachable; ++attempt)
    reachable = downloadData(host, attempt == attempts - 1);
  return reachable;
}

platform::Socket CHttpPing::openClientSock(const std::string& host, uint16_t port, bool longTimeout) {
  platform::socketStartup(m_socketVersion);
  const httptext::Resolution resolution = httptext::resolveHost(host);
  switch (resolution.outcome) {
    case httptext::Resolved::Address:
      break;
    case httptext::Resolved::DottedWithoutName:
      logError("gethostbyaddr ERROR: try 11004");
      break;
    case httptext::Resolved::LookupFailed:
      logError("gethostbyname ERROR");
      return {};
    case httptext::Resolved::ReverseFailed:
      logError("gethostbyaddr ERROR");
      return {};
  }
  platform::Socket socket = platform::Socket::openTcp();
  if (!socket.valid()) {
    logError("socket Error");
    return {};
  }
  if (!socket.connect(resolution.address, port)) {
    logError("connect ERROR");
    return {};
  }
  if (!socket.setKeepAlive(true)) logError("ERREUR KEEPALIVE setsockopt connection");
  if (!socket.setNoDelay(true)) logError("ERREUR NODELAY setsockopt connection");
  if (!socket.setReceiveTimeout(longTimeout ? m_longTimeoutMs : m_baseTimeoutMs))
    logError(longTimeout ? "ERREUR RCVTIMEO setsockopt connection" : "ERREUR RCVTIMEO DEFAULT setsockopt connection");
  return socket;
}

bool CHttpPing::buildRequest(const std::string& host, uint16_t port, std::string& request) {
  std::vector<std::string> lines = {"GET / HTTP/1.1", kAccept, kAcceptLanguage, kUserAgent,
                                    "Host: " + host + ":" + std::to_string(port)};
  if (m_useProxy) {
    lines.push_back("Proxy-Connection: Close");
    if (!m_proxyUser.empty() && !m_proxyPassword.empty()) {
      const std::string credentials = m_proxyUser + ":" + m_proxyPassword;
      if (credentials.size() > httptext::kMaxCredentialsLength) {
        logError("identifiants du proxy trop longs : requête non envoyée");
        return false;
      }
      m_workBuffer = httptext::encodeBase64(credentials);
      lines.push_back("Proxy-Authorization: Basic " + m_workBuffer);
    }
  } else {
    lines.push_back("Connection: Keep-Alive");
  }
  lines.emplace_back();
  for (const std::string& line : lines) {
    if (httptext::appendRequestLine(request, line) != httptext::LineAppend::Appended) {
      logError("requête trop longue : requête non envoyée");
      return false;
    }
  }
  return true;
}

bool CHttpPing::downloadData(const std::string& target, bool longTimeout) {
  uint16_t port = 80;
  std::string host;
  CHttp::extractURL(target, port, host);
  std::string request;
  if (!buildRequest(host, port, request)) return false;
  platform::Socket socket = m_useProxy ? openClientSock(m_proxyHost, m_proxyPort, longTimeout)
                                       : openClientSock(host, port, longTimeout);
  if (!socket.valid()) return false;
  bool reachable = false;
  if (!socket.sendAll(request.data(), request.size()))
    logError("send ERROR");
  else
    reachable = Get(socket);
  if (!socket.close()) logError("closesocket ERROR");
  return reachable;
}

bool CHttpPing::Get(platform::Socket& socket) {
  const int32_t configured = CInterConfiguration::getInstance()->getHttpBufferSize();
  const size_t bufferSize = static_cast<size_t>(configured > 0 ? configured : kDefaultBufferSize);
  std::vector<char> buffer(bufferSize + 1, '\0');
  const int32_t received = socket.receive(buffer.data(), bufferSize);
  if (received < 0) {
    logError("recv1 Error");
    return false;
  }
  if (received == 0) {
    logError("recv1 ERROR: no data received");
    return false;
  }
  buffer[static_cast<size_t>(received)] = '\0';
  return getHttpHeaderCode(buffer.data());
}

bool CHttpPing::getHttpHeaderCode(const char* text) {
  std::string code;
  if (!httptext::findStatusCode(text, code)) logError("code HTTP non obtenu");
  if (code.empty()) return false;
  const long value = std::strtol(code.c_str(), nullptr, 10);
  return value == 200 || value == 302;
}
