#include "http/CHttp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "hostkit/UpdateSource.h"
#include "http/AnswerFile.h"
#include "http/CHttpPing.h"
#include "http/Connection.h"
#include "http/PartResume.h"
#include "http/Reception.h"
#include "http/TcpConnection.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"

namespace {

constexpr uint16_t kDefaultPort = 80;
constexpr int kAttempts = 3;
constexpr int32_t kProbeAttempts = 3;
constexpr uint32_t kProbeTimeoutMs = 1000;
constexpr int32_t kProxyServerError = 500;
constexpr const char* kAnswerFileName = "inter0.tmp";
constexpr const char* kPlaceholder = "###";
constexpr Outcome kRefused = CHttp::kRefusedRequest;

}  // namespace

CHttp::CHttp() : m_erreur(CErreur::getInstance()) { OND_LOG_ENTRY("CHttp::CHttp"); }

CHttp::~CHttp() { OND_LOG_ENTRY("CHttp::~CHttp"); }

void CHttp::publish(const Outcome& outcome) { m_erreur->setErrorCode(outcome.primary, outcome.secondary); }

// ---------------------------------------------------------------------------------------------
// Connection

CHttp::OpenedSocket CHttp::openConnection(const std::string& host, uint16_t port, int32_t lastAttempt,
                                          const platform::Interruption& interrupted) {
  static const char* const kOp = "CHttp::openClientSock";
  OND_LOG_ENTRY(kOp);
  publish(Outcome::failure(code::kConnecting));
  // The attempt's receive time-out bounds its connect too.
  CInterConfiguration* config = CInterConfiguration::getInstance();
  const uint32_t timeoutMs = lastAttempt == 1 ? config->getTORecv() : config->getTORecvDef();
  Outcome failure;
  const auto report = [&failure](tcpconnection::Event event, int32_t error) {
    using tcpconnection::Event;
    switch (event) {
      case Event::LookupFailed:
        failure = Outcome::failure(code::kSocketError, error);
        OND_LOG_ERROR_REPORT(kOp, "Erreur gethostbyname : " + tcpconnection::errorText(error));
        return;
      case Event::SocketFailed:
        // The socket's own error is logged; the host reads that sockets are unavailable.
        tcpconnection::socketFailure(kOp, "Erreur socket : ");
        failure = Outcome::failure(code::kSocketsUnavailable);
        return;
      case Event::ConnectFailed:
        // Given up at a stop request: no failure of the server's.
        failure = platform::getLastSocketError() == platform::kWsaEintr
                      ? Connection::kStopped
                      : tcpconnection::socketFailure(kOp, "Erreur connect : ");
        return;
      // A failed option is only logged: the connection goes on.
      case Event::KeepAliveFailed:
        tcpconnection::socketFailure(kOp, "Erreur KEEPALIVE setsockopt connection : ");
        return;
      case Event::NoDelayFailed: tcpconnection::socketFailure(kOp, "Erreur NODELAY setsockopt connection : "); return;
    }
  };
  platform::Socket socket = tcpconnection::open(host, port, timeoutMs, report, interrupted);
  if (socket.valid()) setReceiveTimeout(socket, lastAttempt, timeoutMs);
  OpenedSocket opened{std::move(socket), failure};
  publish(opened.outcome);
  return opened;
}

// Only logged when refused, like the other options.
void CHttp::setReceiveTimeout(platform::Socket& socket, int32_t lastAttempt, uint32_t timeoutMs) {
  static const char* const kOp = "CHttp::openClientSock";
  if (socket.setReceiveTimeout(timeoutMs)) return;
  tcpconnection::socketFailure(kOp, lastAttempt == 1 ? "Erreur RCVTIMEO setsockopt connection : "
                                                     : "Erreur RCVTIMEO DEFAULT setsockopt connection : ");
}

platform::Socket CHttp::openClientSock(const std::string& host, uint16_t port, int32_t lastAttempt) {
  return openConnection(host, port, lastAttempt).socket;
}

// ---------------------------------------------------------------------------------------------
// Request

bool CHttp::fitsIn(const std::string& text, size_t longest, const char* what) {
  if (text.size() <= longest) return true;
  OND_LOG_ERROR_REPORT("CHttp::fitsIn", std::string("Erreur texte trop long : ") + what + " de " +
                                            std::to_string(text.size()) + " caractères (au plus " +
                                            std::to_string(longest) + "), requête non envoyée");
  return false;
}

// URLs carry texts from the server's answers (version names, file-list lines): a line end or any
// other control character there would add lines of its own to the request.
bool CHttp::withoutControlCharacters(const std::string& url) {
  const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (!clean) OND_LOG_ERROR_REPORT("CHttp::downloadData", "Erreur URL avec caractère de contrôle, requête non envoyée");
  return clean;
}

// A file-list line or a version name comes from the server's answers: the server's account must
// never go with a request that they point elsewhere.
bool CHttp::keptOnServer(const std::string& text, httptext::Below where) {
  if (httptext::staysOnServer(str(CInterConfiguration::getInstance()->getUrl()), text, where)) return true;
  OND_LOG_ERROR_REPORT("CHttp::keptOnServer",
                       "Erreur URL hors du serveur configuré, requête non envoyée : " + logmsg::escaped(text));
  return false;
}

// The line is refused for a control character before it is encoded, which would hide one.
Outcome CHttp::fileUrlBelowServer(const std::string& line, std::string& url) {
  if (!withoutControlCharacters(line) || !keptOnServer(line, httptext::Below::Path)) {
    publish(kRefused);
    return kRefused;
  }
  const std::string server = str(CInterConfiguration::getInstance()->getUrl());
  const std::string path = httptext::encodePath(line);
  url = (!path.empty() && path[0] == '/') ? server + path : server + "/" + path;
  return Outcome::success();
}

bool CHttp::generateURL(const char* agentTemplate, const char* version, std::string& output) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string values[] = {str(config->getLangue()), str(config->getNomApp()), str(config->getPswdApp()),
                                str(version)};
  const std::string text = str(agentTemplate);
  std::string filled = output;
  size_t from = 0;
  size_t placeholders = 0;
  for (size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, from)) {
    filled.append(text, from, at - from);
    if (placeholders < std::size(values)) filled += httptext::encodeQueryValue(values[placeholders]);
    ++placeholders;
    from = at + std::strlen(kPlaceholder);
  }
  if (!fitsIn(filled, httptext::kMaxAgentUrlLength, "URL de l'agent")) return false;
  output = filled;
  return true;
}

bool CHttp::addRequestLine(std::string& request, const std::string& line) {
  switch (httptext::appendRequestLine(request, line)) {
    case httptext::LineAppend::Appended: return true;
    case httptext::LineAppend::LineTooLong: return fitsIn(line, httptext::kMaxRequestLineLength, "ligne de requête");
    case httptext::LineAppend::RequestTooLong: break;
  }
  return fitsIn(request + line + "\r\n", httptext::kMaxRequestLength, "requête");
}

// Credentials are sent only when both texts have a value (empty ones included).
bool CHttp::addCredentials(std::string& request, const char* field, const char* user, const char* password) {
  if (!user || !password) return true;
  const std::string credentials = std::string(user) + ":" + password;
  return fitsIn(credentials, httptext::kMaxCredentialsLength, "identifiants") &&
         addRequestLine(request, std::string(field) + httptext::encodeCredentials(user, password));
}

bool CHttp::buildRequest(const std::string& url, bool viaProxy, const std::string& serverHost, uint16_t serverPort,
                         const std::string& path, const std::vector<std::string>& rangeLines, std::string& request) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  request.clear();
  // A URL without a path gives "GET  HTTP/1.1": sent as it is, never mended.
  return addRequestLine(request, "GET " + (viaProxy ? url : path) + " HTTP/1.1") &&
         addCredentials(request, "Authorization: Basic ", config->getNomNotes(), config->getPswdNotes()) &&
         addRequestLine(request, httptext::kAcceptLine) && addRequestLine(request, httptext::kAcceptLanguageLine) &&
         addRequestLine(request, httptext::kUserAgentLine) &&
         addRequestLine(request, "Host: " + serverHost + ":" + std::to_string(serverPort)) &&
         addRequestLine(request, viaProxy ? "Proxy-Connection: Close" : "Connection: Keep-Alive") &&
         (!viaProxy ||
          addCredentials(request, "Proxy-Authorization: Basic ", config->getUserProxy(), config->getPswdProxy())) &&
         std::all_of(rangeLines.begin(), rangeLines.end(),
                     [this, &request](const std::string& line) { return addRequestLine(request, line); }) &&
         addRequestLine(request, "");
}

bool CHttp::buildTunnelRequest(const std::string& serverHost, uint16_t serverPort, std::string& request) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string authority = serverHost + ":" + std::to_string(serverPort);
  request.clear();
  return addRequestLine(request, "CONNECT " + authority + " HTTP/1.1") &&
         addRequestLine(request, "Host: " + authority) && addRequestLine(request, httptext::kUserAgentLine) &&
         addCredentials(request, "Proxy-Authorization: Basic ", config->getUserProxy(), config->getPswdProxy()) &&
         addRequestLine(request, "");
}

// The configuration may forbid requests in clear: the server's account and its answers then
// never travel unprotected.
bool CHttp::secureWhenRequired(const std::string& url) {
  if (httptext::isSecureUrl(url) || !CInterConfiguration::getInstance()->getRequireHttps()) return true;
  OND_LOG_ERROR_REPORT("CHttp::downloadData", "Erreur URL sans https refusée (REQUIRE_HTTPS), requête non envoyée");
  return false;
}

// The proxy's answer to CONNECT is read like a server's header: its status alone decides.
Outcome CHttp::openTunnel(Connection& connection, const std::string& tunnelRequest) {
  static const char* const kOp = "CHttp::openTunnel";
  OND_LOG_ENTRY(kOp);
  if (!connection.sendAll(tunnelRequest.data(), tunnelRequest.size()))
    return tcpconnection::socketFailure(kOp, "Erreur send CONNECT : ");
  const Outcome outcome = reception::readHeader(connection, reception::bufferSize()).outcome;
  if (!outcome.ok())
    OND_LOG_ERROR_REPORT(kOp, "Erreur tunnel refusé par le proxy : " + std::to_string(outcome.primary) + ", " +
                                  std::to_string(outcome.secondary));
  return outcome;
}

// Nothing goes on the connection unless the server proved to be the URL's host: no request is
// ever sent in clear in place of a secure one.
Outcome CHttp::secureChannel(Connection& connection, const std::string& serverHost) {
  static const char* const kOp = "CHttp::secureChannel";
  OND_LOG_ENTRY(kOp);
  using platform::TlsHandshakeResult;
  const TlsHandshakeResult result =
      connection.secure(platform::TlsPeer{serverHost, CInterConfiguration::getInstance()->getCaFile()});
  switch (result.outcome) {
    case TlsHandshakeResult::Outcome::kEstablished: return Outcome::success();
    case TlsHandshakeResult::Outcome::kCertificateRefused:
      OND_LOG_ERROR_REPORT(kOp, "Erreur certificat du serveur refusé : " + std::to_string(result.verifyResult) + " (" +
                                    result.detail + ")");
      return Outcome::failure(code::kSecureChannelFailed, result.verifyResult);
    case TlsHandshakeResult::Outcome::kHandshakeFailed: break;
    case TlsHandshakeResult::Outcome::kTransportFailed:
      OND_LOG_ERROR_REPORT(
          kOp, "Erreur négociation TLS : " + std::to_string(result.socketError) + " (" + result.detail + ")");
      return Outcome::failure(code::kSocketError, result.socketError);
  }
  OND_LOG_ERROR_REPORT(kOp, "Erreur négociation TLS : " + result.detail);
  return Outcome::failure(code::kSecureChannelFailed, code::kHandshakeFailed);
}

// The connection failed: the reachability probe tells a server that is down (the Internet
// answers) from a machine without Internet access (the connection's own error stays).
Outcome CHttp::unreachableServer(bool viaProxy, const std::string& proxySetting, const Outcome& connection) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  CHttpPing probe;
  if (viaProxy) {
    uint16_t proxyPort = kDefaultPort;
    std::string proxyHost;
    // The setting's port was checked before connecting.
    httptext::readProxySetting(proxySetting, proxyPort, proxyHost);
    probe.setProxy(proxyHost, proxyPort, str(config->getUserProxy()), str(config->getPswdProxy()));
  }
  Outcome outcome = connection;
  // A name without an IPv4 address is a host that cannot be reached.
  if (outcome == Outcome::failure(code::kSocketError, platform::kWsaNoData))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostunreach);
  // The host sees the connection's failure while the probe runs.
  publish(outcome);
  if (config->getPingHost().empty()) {
    OND_LOG_INFO("CHttp::downloadData", "PING_HOST vide : pas de sonde d'accessibilité");
    return outcome;
  }
  if (probe.ping(config->getPingHost(), kProbeAttempts, kProbeTimeoutMs))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  return outcome;
}

Outcome CHttp::exchange(const std::string& url, const std::string& destination, int32_t lastAttempt, int64_t maxEntity,
                        const platform::Interruption& interrupted, PartResume* resume, Transfer& done) {
  static const char* const kOp = "CHttp::downloadData";
  OND_LOG_ENTRY(kOp);
  const std::string proxySetting = str(CInterConfiguration::getInstance()->getProxy());
  const bool viaProxy = !proxySetting.empty();

  std::string peerHost;
  uint16_t peerPort = kDefaultPort;
  if (viaProxy) {
    if (!httptext::readProxySetting(proxySetting, peerPort, peerHost)) {
      OND_LOG_ERROR_REPORT(
          kOp, "Erreur port de PROXY invalide (1 à 65535), requête non envoyée : " + logmsg::escaped(proxySetting));
      return kRefused;
    }
    OND_LOG_INFO(kOp, "send : presence de PROXY : " + peerHost + ":" + std::to_string(peerPort));
  } else {
    OND_LOG_INFO(kOp, "send : pas de PROXY");
  }
  std::string serverHost, path;
  uint16_t serverPort = kDefaultPort;
  if (!httptext::readUrl(url, serverPort, serverHost, path)) {
    // The URL may carry the application's password in its query: only its server is named.
    OND_LOG_ERROR_REPORT(
        kOp, "Erreur port du serveur invalide (1 à 65535), requête non envoyée : " + logmsg::escaped(serverHost));
    return kRefused;
  }
  if (!viaProxy) {
    peerHost = serverHost;
    peerPort = serverPort;
  }
  const bool secure = httptext::isSecureUrl(url);
  // A secure request passes through the proxy's tunnel: the proxy reads only the CONNECT.
  const bool tunnelled = viaProxy && secure;
  std::string request, tunnelRequest;
  if (resume) resume->prepare();
  const std::vector<std::string> rangeLines = resume ? resume->requestLines() : std::vector<std::string>();
  // The proxy setting is a configuration field of 255 characters: its host always fits.
  if (!secureWhenRequired(url) || !withoutControlCharacters(url) ||
      !fitsIn(serverHost, httptext::kMaxHostLength, "nom du serveur") ||
      !buildRequest(url, viaProxy && !tunnelled, serverHost, serverPort, path, rangeLines, request) ||
      (tunnelled && !buildTunnelRequest(serverHost, serverPort, tunnelRequest)))
    return kRefused;

  OpenedSocket opened = openConnection(peerHost, peerPort, lastAttempt, interrupted);
  if (opened.outcome == Connection::kStopped) return opened.outcome;
  if (!opened.socket.valid()) return unreachableServer(viaProxy, proxySetting, opened.outcome);
  Connection connection(std::move(opened.socket));
  Outcome outcome = tunnelled ? openTunnel(connection, tunnelRequest) : Outcome::success();
  if (outcome.ok() && secure) outcome = secureChannel(connection, serverHost);
  if (outcome.ok())
    outcome = connection.sendAll(request.data(), request.size())
                  ? Get(connection, destination, maxEntity, resume, &done.tooLong)
                  : tcpconnection::socketFailure(kOp, "Erreur send : ");
  // A proxy answering 500 could not reach the update server.
  if (viaProxy && outcome == Outcome::failure(code::kHttpStatus, kProxyServerError))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  done.received = outcome.ok();
  // A socket the system refuses to close is reported, yet what came in full stays received.
  if (!connection.close()) outcome = tcpconnection::socketFailure(kOp, "Erreur closesocket : ");
  return outcome;
}

// The URL the failure belongs to, which no other line names: a server may answer one file of a
// list with an error while the agents work.
void CHttp::logFailedRequest(const std::string& url, const Outcome& outcome) {
  const std::string why = outcome.primary == code::kHttpStatus
                              ? "statut HTTP " + std::to_string(outcome.secondary)
                              : "codes " + std::to_string(outcome.primary) + " / " + std::to_string(outcome.secondary);
  OND_LOG_ERROR_REPORT("CHttp::downloadData", "Erreur requête échouée (" + why +
                                                  ") : " + logmsg::escaped(httptext::urlWithoutCredentials(url)));
}

CHttp::Transfer CHttp::transfer(const std::string& url, const std::string& destination, int32_t lastAttempt,
                                int64_t maxEntity, const platform::Interruption& interrupted, PartResume* resume) {
  Transfer done;
  done.outcome = exchange(url, destination, lastAttempt, maxEntity, interrupted, resume, done);
  if (resume && resume->refused() && !(interrupted && interrupted())) {
    resume->forget();
    done.outcome = exchange(url, destination, lastAttempt, maxEntity, interrupted, resume, done);
  }
  // Whatever ended a request that a stop request went with, the stop is why it ends there.
  done.stopped = !done.received && interrupted && interrupted();
  if (!done.stopped) {
    if (!done.received) logFailedRequest(url, done.outcome);
    publish(done.outcome);
    return done;
  }
  // A stop is no failure of the request: the record goes back to the attempt's start.
  OND_LOG_INFO("CHttp::downloadData", "requête abandonnée : arrêt demandé");
  done.outcome = Connection::kStopped;
  publish(Outcome::success());
  done.published = false;
  return done;
}

int32_t CHttp::downloadData(const std::string& url, const std::string& destination, int32_t lastAttempt,
                            int64_t maxEntity) {
  return transfer(url, destination, lastAttempt, maxEntity, {}, nullptr).received ? 1 : 0;
}

CHttp::Transfer CHttp::attempts(const std::string& url, const std::string& destination, int64_t maxEntity,
                                const platform::Interruption& interrupted, PartResume* resume) {
  Transfer last;
  for (int attempt = 1; attempt <= kAttempts && !last.received && !last.stopped; ++attempt) {
    publish(Outcome::success());
    last = transfer(url, destination, attempt == kAttempts ? 1 : 0, maxEntity, interrupted, resume);
  }
  return last;
}

CHttp::Transfer CHttp::downloadWithAttempts(const std::string& url, const std::string& destination, int64_t maxEntity,
                                            const platform::Interruption& interrupted) {
  return attempts(url, destination, maxEntity, interrupted, nullptr);
}

CHttp::Transfer CHttp::downloadPartWithAttempts(const std::string& url, const std::string& partPath,
                                                const platform::Interruption& interrupted) {
  PartResume resume(url, partPath);
  return attempts(url, partPath, AnswerFile::kUnbounded, interrupted, &resume);
}

CHttp::LocalList CHttp::refuseLongLocalList(const char* operation, const std::string& source) {
  OND_LOG_ERROR_REPORT(operation, "Erreur fichier liste local " + source + " trop long (au plus " +
                                      std::to_string(kMaxAgentAnswer) + " octets) : non lu");
  return LocalList::NotStored;
}

CHttp::LocalList CHttp::copyLocalList(std::string& answerPath) {
  static const char* const kOp = "CHttp::downloadFromURL";
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string source = str(config->getPathUpdateLocal()) + str(config->getFileNameUpdateLocal());
  // Only a regular file: a FIFO would hang the run, a device such as /dev/zero fill the disk.
  StdioFile input(platform::openRegularFileForReading(source));
  if (!input) return LocalList::Absent;
  // Held to the bound of a server's list; a file that grows past it during the copy too.
  uint64_t size = 0;
  if (platform::regularFileSize(source, size) && size > static_cast<uint64_t>(kMaxAgentAnswer))
    return refuseLongLocalList(kOp, source);

  std::string path = str(config->getExtract());
  if (!path.empty() && !platform::isPathSeparator(path.back())) path += platform::kPathSeparator;
  path += kAnswerFileName;
  StdioFile output(platform::openZoneStream(path, platform::ZoneAccess::Write));
  if (!output) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur ouverture fichier " + path + " en écriture");
    return LocalList::NotStored;
  }
  std::vector<char> chunk(size_t{64} * 1024);
  bool written = true;
  int writeError = 0;  // the system's reason for a failed write, for the log
  int64_t copied = 0;
  for (size_t n;
       written && copied <= kMaxAgentAnswer && (n = std::fread(chunk.data(), 1, chunk.size(), input.get())) > 0;
       copied += static_cast<int64_t>(n)) {
    written = std::fwrite(chunk.data(), 1, n, output.get()) == n;
    if (!written) writeError = errno;
  }
  const bool read = !std::ferror(input.get());
  if (read && !closeStdioFile(output) && written) {
    written = false;
    writeError = errno;
  }
  written = read && written;
  if (written && copied > kMaxAgentAnswer) return refuseLongLocalList(kOp, source);
  if (!written) {
    const std::string reason = writeError != 0 ? " : " + platform::errnoText(writeError) : "";
    OND_LOG_ERROR_REPORT(kOp, "Erreur ecriture fichier de reception '" + logmsg::escaped(path) + "'" + reason);
    return LocalList::NotStored;
  }
  answerPath = path;
  return LocalList::Copied;
}

CHttp::Transfer CHttp::downloadFromInternet(const char* agentTemplate, std::string& answerPath, const char* version) {
  answerPath = CInterConfiguration::generateFichierTemp(str(CInterConfiguration::getInstance()->getExtract()), 0);
  return fetchInto(agentTemplate, answerPath, version, kMaxAgentAnswer);
}

CHttp::Transfer CHttp::fetchInto(const char* agentTemplate, const std::string& destination, const char* version,
                                 int64_t maxEntity) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  std::string agent;
  if ((version && !keptOnServer(version, httptext::Below::QueryValue)) || !generateURL(agentTemplate, version, agent)) {
    publish(kRefused);
    return Transfer{false, kRefused};
  }
  // A server URL of at most 255 characters and an agent URL of at most 511 keep within 1023.
  const std::string fullUrl = str(config->getUrl()) + "/" + agent;
  return downloadWithAttempts(fullUrl, destination, maxEntity);
}

int32_t CHttp::downloadFromURL(const char* agentTemplate, std::string& answerPath, const char* version) {
  return fetch(agentTemplate, answerPath, version).received ? 1 : 0;
}

CHttp::Transfer CHttp::fetch(const char* agentTemplate, std::string& answerPath, const char* version) {
  static const char* const kOp = "CHttp::downloadFromURL";
  OND_LOG_ENTRY(kOp);
  constexpr Outcome kNotStored = Outcome::failure(code::kAnswerNotStored);
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string extract = str(config->getExtract());
  // Without a working directory the answer would be written at the root of the file system.
  if (extract.empty()) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur : EXTRACT vide, la réponse ne peut être enregistrée");
    publish(kNotStored);
    return Transfer{false, kNotStored};
  }
  makeDirectoryPath(extract);
  if (str(config->getPathUpdateLocal()) == kInternetSource)
    return downloadFromInternet(agentTemplate, answerPath, version);
  // A local list copied, or deliberately without a code a missing one, leaves the status record
  // as the caller left it.
  switch (copyLocalList(answerPath)) {
    case LocalList::Copied: return Transfer{true, Outcome::success(), false};
    case LocalList::Absent: return Transfer{false, kNotStored, false};
    case LocalList::NotStored: break;
  }
  publish(kNotStored);
  return Transfer{false, kNotStored};
}

// ---------------------------------------------------------------------------------------------
// Reception

Outcome CHttp::Get(Connection& socket, const std::string& path, int64_t maxEntity, PartResume* resume, bool* tooLong) {
  static const char* const kOp = "CHttp::Get";
  OND_LOG_ENTRY(kOp);
  const size_t bufferSize = reception::bufferSize();
  AnswerFile file(maxEntity);
  const bool resuming = resume && resume->offset() > 0;
  const Outcome opened = file.open(path, resuming ? AnswerFile::Opening::End : AnswerFile::Opening::Start);
  if (!opened.ok()) return opened;
  const Outcome received =
      resume ? resume->receive(socket, bufferSize, file) : reception::receiveAnswer(socket, bufferSize, file);
  if (tooLong) *tooLong = file.overflowed();
  if (received.ok())
    OND_LOG_INFO(kOp, "Get : SUCCES");
  else
    OND_LOG_ERROR_REPORT(kOp, "Erreur : " + std::to_string(received.primary));
  // A file that cannot be closed may lack its last bytes: nothing received counts then.
  const Outcome closed = file.close();
  return closed.ok() ? received : closed;
}
