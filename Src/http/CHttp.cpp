#include "http/CHttp.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>
#include <vector>

#include "base/CErreur.h"
#include "base/Log.h"
#include "http/CHttpPing.h"
#include "http/HttpText.h"
#include "http/RequestText.h"
#include "http/ReusedConnection.h"
#include "http/TcpConnection.h"
#include "http/TlsStage.h"
#include "http/TunnelStage.h"
#include "platform/LastError.h"

using ondravel::http::AnswerReceiver;
using ondravel::http::TcpStage;

namespace {

constexpr int32_t kProbeAttempts = 3;
constexpr uint32_t kProbeTimeoutMs = 1000;
constexpr int32_t kProxyServerError = 500;
constexpr Outcome kRefused = CHttp::kRefusedRequest;
// The transport's lines carry the names of the steps that sent the request and opened its socket,
// as they always have.
constexpr const char* kRequestOp = "CHttp::downloadData";
constexpr const char* kOpeningOp = "CHttp::openClientSock";

// The transport's words for an option the socket refused; none for an event that ends the opening.
const char* refusedOptionText(TcpStage::Event event, bool lastAttempt) {
  using Event = TcpStage::Event;
  switch (event) {
    case Event::KeepAliveFailed: return "Erreur KEEPALIVE setsockopt connection : ";
    case Event::NoDelayFailed: return "Erreur NODELAY setsockopt connection : ";
    case Event::ReceiveTimeoutFailed:
      return lastAttempt ? "Erreur RCVTIMEO setsockopt connection : "
                         : "Erreur RCVTIMEO DEFAULT setsockopt connection : ";
    case Event::LookupFailed:
    case Event::SocketFailed:
    case Event::ConnectFailed:
    case Event::AddressFailed:
    case Event::Connected: break;
  }
  return nullptr;
}

// What an event that ends the opening without a connection (a failed lookup, socket or connect)
// gives, logged.
Outcome openingFailure(TcpStage::Event event, int32_t error) {
  if (event == TcpStage::Event::LookupFailed) {
    OND_LOG_ERROR_REPORT(kOpeningOp, "Erreur gethostbyname : " + tcpconnection::errorText(error));
    return Outcome::failure(code::kSocketError, error);
  }
  if (event == TcpStage::Event::SocketFailed) {
    // The socket's own error is logged; the host reads that sockets are unavailable.
    tcpconnection::socketFailure(kOpeningOp, "Erreur socket : ");
    return Outcome::failure(code::kSocketsUnavailable);
  }
  // Given up at a stop request: no failure of the server's.
  if (platform::getLastSocketError() == platform::kWsaEintr) return Connection::kStopped;
  return tcpconnection::socketFailure(kOpeningOp, "Erreur connect : ");
}

}  // namespace

CHttp::CHttp(ondravel::http::HttpSettings settings)
    : m_settings(std::move(settings)),
      m_limits{m_settings.bufferSize, m_settings.transferRateFloor, m_settings.transferRateWindowMs},
      m_retry(m_settings.retry),
      m_erreur(CErreur::getInstance()) {
  OND_LOG_ENTRY("CHttp::CHttp");
}

CHttp::~CHttp() { OND_LOG_ENTRY("CHttp::~CHttp"); }

void CHttp::publish(const Outcome& outcome) { m_erreur->setErrorCode(outcome.primary, outcome.secondary); }

// ---------------------------------------------------------------------------------------------
// Attempts

// Bounded by the policy: attempts beyond the floor only within the retry window.
CHttp::Transfer CHttp::downloadData(const Request& request, const Sink& sink, int32_t attempts,
                                    AnswerReceiver* receiver) {
  using ondravel::http::RetryPolicy;
  RetryPolicy::Course course = m_retry.course(attempts);
  for (;;) {
    publish(Outcome::success());
    Transfer last = attempt(request, sink, course.attempts() + 1 >= attempts, receiver);
    // An answer that settles the request (ranges the server ignores) is not asked for again.
    if (last.received || last.stopped || (receiver && receiver->settled())) return last;
    const RetryPolicy::Decision decision =
        course.afterFailure({last.outcome, last.tooLong, last.retryAfter}, RetryPolicy::Clock::now());
    switch (decision.next) {
      case RetryPolicy::Next::GiveUp: return last;
      case RetryPolicy::Next::CallLater: return calledLater(request, decision);
      case RetryPolicy::Next::Again: break;
      case RetryPolicy::Next::Wait:
        if (!waitBefore(request, decision, course.attempts() + 1)) return stopped(std::move(last));
        break;
    }
  }
}

bool CHttp::waitBefore(const Request& request, const ondravel::http::RetryPolicy::Decision& decision,
                       int32_t next) const {
  OND_LOG_WARN(kRequestOp, "nouvelle tentative (" + std::to_string(next) + ") dans " +
                               std::to_string(decision.delay.count()) + " ms, " + decision.reason + " : " +
                               logmsg::escaped(httptext::urlWithoutCredentials(request.url)));
  return platform::pauseUnless(decision.delay, request.interrupted);
}

CHttp::Transfer CHttp::calledLater(const Request& request, const ondravel::http::RetryPolicy::Decision& decision) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  OND_LOG_ERROR_REPORT(kRequestOp, "Erreur le serveur demande à être rappelé dans " + std::to_string(decision.laterS) +
                                       " s (" + httptext::httpDateIn(decision.laterS, now) +
                                       "), au-delà de RETRY_AFTER_MAX_S : " +
                                       logmsg::escaped(httptext::urlWithoutCredentials(request.url)));
  Transfer done;
  done.outcome =
      Outcome::failure(code::kServerAsksLater, static_cast<int32_t>(std::min<int64_t>(decision.laterS, INT32_MAX)));
  publish(done.outcome);
  return done;
}

// A stop is no failure of the request: the record goes back to the attempt's start.
CHttp::Transfer CHttp::stopped(Transfer done) {
  OND_LOG_INFO(kRequestOp, "requête abandonnée : arrêt demandé");
  done.stopped = true;
  done.outcome = Connection::kStopped;
  publish(Outcome::success());
  done.published = false;
  return done;
}

CHttp::Transfer CHttp::attempt(const Request& request, const Sink& sink, bool lastAttempt, AnswerReceiver* receiver) {
  const platform::Interruption& interrupted = request.interrupted;
  Transfer done;
  done.outcome = exchange(request, sink, lastAttempt, receiver, done);
  if (receiver && !done.received && !(interrupted && interrupted()) && receiver->askAgain())
    done.outcome = exchange(request, sink, lastAttempt, receiver, done);
  // Whatever ended a request that a stop request went with, the stop is why it ends there.
  done.stopped = !done.received && interrupted && interrupted();
  if (done.stopped) return stopped(std::move(done));
  if (!done.received) logFailedRequest(request.url, done.outcome);
  publish(done.outcome);
  return done;
}

// The URL the failure belongs to, which no other line names: a server may answer one file of a
// list with an error while the agents work.
void CHttp::logFailedRequest(const std::string& url, const Outcome& outcome) {
  const std::string why = outcome.primary == code::kHttpStatus
                              ? "statut HTTP " + std::to_string(outcome.secondary)
                              : "codes " + std::to_string(outcome.primary) + " / " + std::to_string(outcome.secondary);
  OND_LOG_ERROR_REPORT(
      kRequestOp, "Erreur requête échouée (" + why + ") : " + logmsg::escaped(httptext::urlWithoutCredentials(url)));
}

// ---------------------------------------------------------------------------------------------
// One request

Outcome CHttp::exchange(const Request& request, const Sink& sink, bool lastAttempt, AnswerReceiver* receiver,
                        Transfer& done) {
  OND_LOG_ENTRY(kRequestOp);
  Route where;
  Texts sent;
  if (!route(request.url, where) || !texts(request, where, receiver, sent)) return kRefused;
  if (std::unique_ptr<Connection> kept = m_kept.take(where.peer(), receiveTimeout(lastAttempt), request.interrupted)) {
    ondravel::http::ReusedConnection reused(std::move(kept));
    const Outcome outcome = converse(reused, sent, sink, receiver, done);
    if (!reused.closedWhileIdle()) return settle(reused.release(), where, outcome, done);
    // A peer may close an idle connection at any time: nothing of the answer came, the request goes again.
    OND_LOG_INFO(kRequestOp, "connexion gardée fermée par le pair : requête envoyée sur une nouvelle connexion");
    static_cast<void>(reused.close());
  }
  std::unique_ptr<Connection> connection = stages(where, sent, lastAttempt, request.interrupted);
  OND_LOG_ENTRY(kOpeningOp);
  publish(Outcome::failure(code::kConnecting));
  const Outcome opened = connection->open();
  // Nothing was opened: the TCP stage failed, or was given up at a stop request.
  if (!connection->valid()) return opened == Connection::kStopped ? opened : unreachableServer(where, opened);
  const Outcome outcome = opened.ok() ? converse(*connection, sent, sink, receiver, done) : opened;
  return settle(std::move(connection), where, outcome, done);
}

Outcome CHttp::converse(Connection& connection, const Texts& texts, const Sink& sink, AnswerReceiver* receiver,
                        Transfer& done) const {
  return connection.sendAll(texts.request.data(), texts.request.size())
             ? Get(connection, sink, receiver, done)
             : tcpconnection::socketFailure(kRequestOp, "Erreur send : ");
}

Outcome CHttp::settle(std::unique_ptr<Connection> connection, const Route& route, Outcome outcome, Transfer& done) {
  // A proxy answering 500 could not reach the update server.
  if (route.viaProxy && outcome == Outcome::failure(code::kHttpStatus, kProxyServerError))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  done.received = outcome.ok();
  // A socket the system refuses to close is reported, yet what came in full stays received.
  if (!m_kept.release(std::move(connection), route.peer()))
    outcome = tcpconnection::socketFailure(kRequestOp, "Erreur closesocket : ");
  return outcome;
}

ondravel::http::KeptConnection::Peer CHttp::Route::peer() const {
  return {peerHost, peerPort, serverHost, serverPort, viaProxy, secure};
}

namespace {
// The refusal of an authority that cannot be used, in the transport's words.
const char* authorityRefusal(httptext::AuthorityFault fault, bool proxy) {
  if (fault == httptext::AuthorityFault::Literal)
    return proxy ? "Erreur adresse IPv6 de PROXY invalide (entre crochets), requête non envoyée : "
                 : "Erreur adresse IPv6 du serveur invalide (entre crochets), requête non envoyée : ";
  return proxy ? "Erreur port de PROXY invalide (1 à 65535), requête non envoyée : "
               : "Erreur port du serveur invalide (1 à 65535), requête non envoyée : ";
}
}  // namespace

bool CHttp::route(const std::string& url, Route& route) const {
  route.viaProxy = !m_settings.proxy.empty();
  if (route.viaProxy) {
    const httptext::Authority proxy = httptext::readProxySetting(m_settings.proxy, httptext::kHttpPort);
    if (!proxy.valid()) {
      OND_LOG_ERROR_REPORT(kRequestOp, authorityRefusal(proxy.fault, true) + logmsg::escaped(m_settings.proxy));
      return false;
    }
    route.peerHost = proxy.host;
    route.peerPort = proxy.port;
    OND_LOG_INFO(kRequestOp, "send : presence de PROXY : " + httptext::authorityText(route.peerHost, route.peerPort));
  } else {
    OND_LOG_INFO(kRequestOp, "send : pas de PROXY");
  }
  const httptext::Url server = httptext::readUrl(url);
  route.serverHost = server.authority.host;
  route.serverPort = server.authority.port;
  route.path = server.path;
  if (!server.authority.valid()) {
    // The URL may carry the application's password in its query: only its server is named.
    OND_LOG_ERROR_REPORT(kRequestOp,
                         authorityRefusal(server.authority.fault, false) + logmsg::escaped(route.serverHost));
    return false;
  }
  if (!route.viaProxy) {
    route.peerHost = route.serverHost;
    route.peerPort = route.serverPort;
  }
  route.secure = server.scheme == httptext::Scheme::Https;
  return true;
}

// The proxy setting is a configuration field of 255 characters: its host always fits.
bool CHttp::texts(const Request& request, const Route& route, AnswerReceiver* receiver, Texts& texts) const {
  const std::string& url = request.url;
  if (receiver) receiver->prepare();
  // A proxy that forwards the request reads the whole URL; one that tunnels it reads only the CONNECT.
  const bool proxyReads = route.viaProxy && !route.tunnelled();
  const ondravel::http::GetRequest get{proxyReads ? url : route.path,
                                       route.serverHost,
                                       route.serverPort,
                                       httptext::kAcceptLine,
                                       proxyReads,
                                       request.withServerAccount ? m_settings.serverAccount : std::nullopt,
                                       m_settings.proxyAccount,
                                       receiver ? receiver->requestLines() : std::vector<std::string>(),
                                       true};
  return secureWhenRequired(url) && ondravel::http::withoutControlCharacters(url) &&
         ondravel::http::fitsIn(route.serverHost, httptext::kMaxHostLength, "nom du serveur") &&
         ondravel::http::buildGet(get, ondravel::http::refusedText, texts.request) &&
         (!route.tunnelled() ||
          ondravel::http::buildConnect(route.serverHost, route.serverPort, m_settings.proxyAccount,
                                       ondravel::http::refusedText, texts.tunnelRequest));
}

// The configuration may forbid requests in clear: the server's account and its answers then
// never travel unprotected.
bool CHttp::secureWhenRequired(const std::string& url) const {
  if (httptext::isSecureUrl(url) || !m_settings.requireHttps) return true;
  OND_LOG_ERROR_REPORT(kRequestOp, "Erreur URL sans https refusée (REQUIRE_HTTPS), requête non envoyée");
  return false;
}

// ---------------------------------------------------------------------------------------------
// Connection

std::unique_ptr<Connection> CHttp::stages(const Route& route, const Texts& texts, bool lastAttempt,
                                          const platform::Interruption& interrupted) {
  std::unique_ptr<Connection> chain = std::make_unique<TcpStage>(
      route.peerHost, route.peerPort, receiveTimeout(lastAttempt), connectionReporter(lastAttempt), interrupted);
  if (route.tunnelled())
    chain = std::make_unique<ondravel::http::TunnelStage>(std::move(chain), texts.tunnelRequest, m_limits.bufferSize);
  if (route.secure)
    chain = std::make_unique<ondravel::http::TlsStage>(std::move(chain),
                                                       platform::TlsPeer{route.serverHost, m_settings.caFile});
  return chain;
}

uint32_t CHttp::receiveTimeout(bool lastAttempt) const {
  return lastAttempt ? m_settings.lastReceiveTimeoutMs : m_settings.receiveTimeoutMs;
}

TcpStage::Reporter CHttp::connectionReporter(bool lastAttempt) {
  return [this, lastAttempt](TcpStage::Event event, int32_t error) {
    if (const char* refused = refusedOptionText(event, lastAttempt)) {
      // A refused option is only logged: the connection goes on.
      tcpconnection::socketFailure(kOpeningOp, refused);
      return Outcome::success();
    }
    if (event == TcpStage::Event::AddressFailed) {
      OND_LOG_WARN(kOpeningOp, "connect : échec " + tcpconnection::errorText(error) + ", adresse suivante");
      return Outcome::success();
    }
    const Outcome outcome = event == TcpStage::Event::Connected ? Outcome::success() : openingFailure(event, error);
    publish(outcome);
    return outcome;
  };
}

Outcome CHttp::unreachableServer(const Route& route, const Outcome& connection) {
  CHttpPing probe(m_settings.bufferSize);
  if (route.viaProxy) {
    const ondravel::http::Credentials account = m_settings.proxyAccount.value_or(ondravel::http::Credentials{});
    probe.setProxy(route.peerHost, route.peerPort, account.user, account.password);
  }
  Outcome outcome = connection;
  // A name without any address is a host that cannot be reached.
  if (outcome == Outcome::failure(code::kSocketError, platform::kWsaNoData))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostunreach);
  // The host sees the connection's failure while the probe runs.
  publish(outcome);
  if (m_settings.pingHost.empty()) {
    OND_LOG_INFO(kRequestOp, "PING_HOST vide : pas de sonde d'accessibilité");
    return outcome;
  }
  if (probe.ping(m_settings.pingHost, kProbeAttempts, kProbeTimeoutMs))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  return outcome;
}

// ---------------------------------------------------------------------------------------------
// Reception

Outcome CHttp::Get(Connection& connection, const Sink& sink, AnswerReceiver* receiver, Transfer& done) const {
  static const char* const kOp = "CHttp::Get";
  OND_LOG_ENTRY(kOp);
  AnswerFile file(sink.maxEntity, sink.observer);
  const Outcome opened = file.open(sink.path, receiver ? receiver->opening() : AnswerFile::Opening::Start);
  if (!opened.ok()) return opened;
  const Outcome received = receiver ? receiver->receive(connection, m_limits, file, done.retryAfter)
                                    : reception::receiveAnswer(connection, m_limits, file, &done.retryAfter);
  done.tooLong = file.overflowed();
  if (received.ok())
    OND_LOG_INFO(kOp, "Get : SUCCES");
  else
    OND_LOG_ERROR_REPORT(kOp, "Erreur : " + std::to_string(received.primary));
  // A file that cannot be closed may lack its last bytes: nothing received counts then.
  const Outcome closed = file.close();
  return closed.ok() ? received : closed;
}
