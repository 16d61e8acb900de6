#include "http/CHttpPing.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "http/HttpText.h"
#include "http/Reception.h"
#include "http/RequestText.h"
#include "http/TcpConnection.h"

namespace {

constexpr const char* kOp = "CHttpPing";
constexpr uint16_t kDefaultPort = 80;
constexpr int32_t kOkStatus = 200;
constexpr int32_t kFoundStatus = 302;

void logError(const std::string& text) { OND_LOG_ERROR(kOp, text); }

// The probe's own words for the events of the opening sequence.
const char* eventText(tcpconnection::Event event) {
  using tcpconnection::Event;
  switch (event) {
    case Event::LookupFailed: return "gethostbyname ERROR";
    case Event::SocketFailed: return "socket Error";
    case Event::ConnectFailed: return "connect ERROR";
    case Event::KeepAliveFailed: return "ERREUR KEEPALIVE setsockopt connection";
    case Event::NoDelayFailed: break;
  }
  return "ERREUR NODELAY setsockopt connection";
}

}  // namespace

void CHttpPing::setProxy(const std::string& host, uint16_t port, const std::string& user, const std::string& password) {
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
  // The long time-out goes to the attempt before the last, not the last, as the probe has
  // always timed it (1000, 3000, 1000 ms with three attempts).
  for (int32_t attempt = 1; attempt <= attempts && !reachable; ++attempt)
    reachable = downloadData(host, attempt == attempts - 1);
  return reachable;
}

platform::Socket CHttpPing::openClientSock(const std::string& host, uint16_t port, bool longTimeout) {
  const uint32_t timeoutMs = longTimeout ? m_longTimeoutMs : m_baseTimeoutMs;
  platform::Socket socket = tcpconnection::open(
      host, port, timeoutMs, [](tcpconnection::Event event, int32_t) { logError(eventText(event)); });
  if (socket.valid() && !socket.setReceiveTimeout(timeoutMs))
    logError(longTimeout ? "ERREUR RCVTIMEO setsockopt connection" : "ERREUR RCVTIMEO DEFAULT setsockopt connection");
  return socket;
}

bool CHttpPing::buildRequest(const std::string& host, uint16_t port, std::string& request) {
  std::optional<requesttext::Credentials> credentials;
  if (m_useProxy && !m_proxyUser.empty() && !m_proxyPassword.empty())
    credentials = requesttext::Credentials{m_proxyUser, m_proxyPassword};
  // The probe's Accept line differs from the transport's on purpose (httptext::kProbeAcceptLine).
  const requesttext::Get get{"/", host, port, httptext::kProbeAcceptLine, m_useProxy, std::nullopt, credentials, {}};
  return requesttext::buildGet(
      get,
      [](requesttext::Refusal refusal, size_t) {
        logError(refusal == requesttext::Refusal::CredentialsTooLong
                     ? "identifiants du proxy trop longs : requête non envoyée"
                     : "requête trop longue : requête non envoyée");
      },
      request);
}

bool CHttpPing::downloadData(const std::string& target, bool longTimeout) {
  uint16_t port = kDefaultPort;
  std::string host, path;
  std::string request;
  if (!httptext::readUrl(target, port, host, path)) {
    logError("port invalide (1 à 65535) : requête non envoyée");
    return false;
  }
  if (!buildRequest(host, port, request)) return false;
  platform::Socket socket =
      m_useProxy ? openClientSock(m_proxyHost, m_proxyPort, longTimeout) : openClientSock(host, port, longTimeout);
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
  const size_t bufferSize = reception::bufferSize();
  std::vector<char> buffer(bufferSize, '\0');
  const int32_t received = socket.receive(buffer.data(), bufferSize);
  if (received < 0) {
    logError("recv1 Error");
    return false;
  }
  if (received == 0) {
    logError("recv1 ERROR: no data received");
    return false;
  }
  return getHttpHeaderCode(std::string_view(buffer.data(), static_cast<size_t>(received)));
}

bool CHttpPing::getHttpHeaderCode(std::string_view bytes) {
  const httptext::StatusLine line = httptext::readStatusLine(bytes);
  if (line.read != httptext::StatusRead::Status) {
    logError("code HTTP non obtenu");
    return false;
  }
  return line.status == kOkStatus || line.status == kFoundStatus;
}
