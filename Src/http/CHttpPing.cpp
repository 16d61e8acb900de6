#include "http/CHttpPing.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "http/HttpText.h"
#include "http/RequestText.h"

namespace {

constexpr const char* kOp = "CHttpPing";
constexpr int32_t kOkStatus = 200;
constexpr int32_t kFoundStatus = 302;

void logError(const std::string& text) { OND_LOG_ERROR(kOp, text); }

// The probe's own words for the events of the opening sequence; none for a connection opened.
const char* eventText(ondravel::http::TcpStage::Event event, bool longTimeout) {
  using Event = ondravel::http::TcpStage::Event;
  switch (event) {
    case Event::LookupFailed: return "gethostbyname ERROR";
    case Event::SocketFailed: return "socket Error";
    case Event::ConnectFailed: return "connect ERROR";
    case Event::AddressFailed: return "connect ERROR, next address";
    case Event::KeepAliveFailed: return "ERREUR KEEPALIVE setsockopt connection";
    case Event::NoDelayFailed: return "ERREUR NODELAY setsockopt connection";
    case Event::ReceiveTimeoutFailed:
      return longTimeout ? "ERREUR RCVTIMEO setsockopt connection" : "ERREUR RCVTIMEO DEFAULT setsockopt connection";
    case Event::Connected: break;
  }
  return nullptr;
}

}  // namespace

void CHttpPing::setProxy(const std::string& host, uint16_t port, const std::string& user, const std::string& password) {
  m_proxyHost = host;
  m_proxyPort = port;
  m_proxyUser = user;
  m_proxyPassword = password;
  m_useProxy = !m_proxyHost.empty() && m_proxyPort != 0;
}

// With two attempts the first gets the long time-out; with one, none does, since attempt would
// have to equal 0. With zero or fewer nothing is sent and the result is false. baseTimeoutMs must
// not exceed 1431655765, or its triple no longer fits in 32 bits.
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

ondravel::http::TcpStage::Reporter CHttpPing::reporter(bool longTimeout) {
  return [longTimeout](ondravel::http::TcpStage::Event event, int32_t error) {
    const char* text = eventText(event, longTimeout);
    if (!text) return Outcome::success();
    logError(text);
    return Outcome::failure(code::kSocketError, error);
  };
}

bool CHttpPing::buildRequest(const std::string& host, uint16_t port, std::string& request) {
  using ondravel::http::TextRefusal;
  std::optional<ondravel::http::Credentials> credentials;
  // The probe sends the proxy's credentials only when both have a text, unlike the transport.
  if (m_useProxy && !m_proxyUser.empty() && !m_proxyPassword.empty())
    credentials = ondravel::http::Credentials{m_proxyUser, m_proxyPassword};
  // The probe's Accept line differs from the transport's on purpose (httptext::kProbeAcceptLine).
  const ondravel::http::GetRequest get{"/",        host,         port,        httptext::kProbeAcceptLine,
                                       m_useProxy, std::nullopt, credentials, {}};
  return ondravel::http::buildGet(
      get,
      [](TextRefusal refusal, size_t) {
        logError(refusal == TextRefusal::CredentialsTooLong ? "identifiants du proxy trop longs : requête non envoyée"
                                                            : "requête trop longue : requête non envoyée");
      },
      request);
}

bool CHttpPing::downloadData(const std::string& target, bool longTimeout) {
  const httptext::Authority server = httptext::readUrl(target).authority;
  const std::string& host = server.host;
  const uint16_t port = server.port;
  std::string request;
  if (!server.valid()) {
    logError(server.fault == httptext::AuthorityFault::Literal
                 ? "adresse IPv6 invalide (entre crochets) : requête non envoyée"
                 : "port invalide (1 à 65535) : requête non envoyée");
    return false;
  }
  if (!buildRequest(host, port, request)) return false;
  const uint32_t timeoutMs = longTimeout ? m_longTimeoutMs : m_baseTimeoutMs;
  ondravel::http::TcpStage connection(m_useProxy ? m_proxyHost : host, m_useProxy ? m_proxyPort : port, timeoutMs,
                                      reporter(longTimeout));
  if (!connection.open().ok()) return false;
  bool reachable = false;
  if (!connection.sendAll(request.data(), request.size()))
    logError("send ERROR");
  else
    reachable = Get(connection);
  if (!connection.close()) logError("closesocket ERROR");
  return reachable;
}

bool CHttpPing::Get(Connection& connection) {
  std::vector<char> buffer(m_bufferSize, '\0');
  const int32_t received = connection.receive(buffer.data(), m_bufferSize, std::nullopt);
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
  // A redirect counts too, as it shows that the host answered; a 404 gives false without a log
  // line.
  return line.status == kOkStatus || line.status == kFoundStatus;
}
