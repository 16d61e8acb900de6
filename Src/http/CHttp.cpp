#include "http/CHttp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "http/AnswerFile.h"
#include "http/CHttpPing.h"
#include "http/Reception.h"
#include "http/TcpConnection.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

constexpr uint16_t kDefaultPort = 80;
constexpr int kAttempts = 3;
constexpr int32_t kProbeAttempts = 3;
constexpr uint32_t kProbeTimeoutMs = 1000;
constexpr int32_t kProxyServerError = 500;
constexpr const char* kInternetSource = "INTERNET";
constexpr const char* kAnswerFileName = "inter0.tmp";
constexpr const char* kPlaceholder = "###";
// A text of the request that the checks refuse: nothing is sent.
constexpr Outcome kRefused = Outcome::failure(code::kSocketError, platform::kWsaEinval);

}  // namespace

CHttp::CHttp() : m_erreur(CErreur::getInstance()) { OND_LOG_ENTRY("CHttp::CHttp"); }

CHttp::~CHttp() { OND_LOG_ENTRY("CHttp::~CHttp"); }

void CHttp::publish(const Outcome& outcome) { m_erreur->setErrorCode(outcome.primary, outcome.secondary); }

// ---------------------------------------------------------------------------------------------
// Connection

CHttp::Connection CHttp::openConnection(const std::string& host, uint16_t port, int32_t lastAttempt) {
  static const char* const kOp = "CHttp::openClientSock";
  OND_LOG_ENTRY(kOp);
  publish(Outcome::failure(code::kConnecting));
  Outcome failure;
  platform::Socket socket = tcpconnection::open(host, port, [&failure](tcpconnection::Event event, int32_t error) {
    using tcpconnection::Event;
    switch (event) {
      case Event::DottedWithoutName:
        // The line names 11004 whatever the resolver's number (11001 too): it has always read so.
        OND_LOG_WARN_REPORT(kOp, "Erreur gethostbyaddr essai 11004");
        return;
      case Event::LookupFailed:
        failure = Outcome::failure(code::kSocketError, error);
        OND_LOG_ERROR_REPORT(kOp, "Erreur gethostbyname : " + tcpconnection::errorText(error));
        return;
      case Event::ReverseFailed:
        failure = Outcome::failure(code::kSocketError, error);
        OND_LOG_ERROR_REPORT(kOp, "Erreur gethostbyaddr : " + tcpconnection::errorText(error));
        return;
      case Event::SocketFailed:
        // The socket's own error is logged; the host reads that sockets are unavailable.
        tcpconnection::socketFailure(kOp, "Erreur socket : ");
        failure = Outcome::failure(code::kSocketsUnavailable);
        return;
      case Event::ConnectFailed: failure = tcpconnection::socketFailure(kOp, "Erreur connect : "); return;
      // A failed option is only logged: the connection goes on.
      case Event::KeepAliveFailed:
        tcpconnection::socketFailure(kOp, "Erreur KEEPALIVE setsockopt connection : ");
        return;
      case Event::NoDelayFailed: tcpconnection::socketFailure(kOp, "Erreur NODELAY setsockopt connection : "); return;
    }
  });
  if (socket.valid()) setReceiveTimeout(socket, lastAttempt);
  Connection connection{std::move(socket), failure};
  publish(connection.outcome);
  return connection;
}

// Only logged when refused, like the other options.
void CHttp::setReceiveTimeout(platform::Socket& socket, int32_t lastAttempt) {
  static const char* const kOp = "CHttp::openClientSock";
  CInterConfiguration* config = CInterConfiguration::getInstance();
  if (lastAttempt == 1) {
    if (!socket.setReceiveTimeout(config->getTORecv()))
      tcpconnection::socketFailure(kOp, "Erreur RCVTIMEO setsockopt connection : ");
  } else if (!socket.setReceiveTimeout(config->getTORecvDef())) {
    tcpconnection::socketFailure(kOp, "Erreur RCVTIMEO DEFAULT setsockopt connection : ");
  }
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

int32_t CHttp::fileUrlBelowServer(const std::string& line, std::string& url) {
  if (!keptOnServer(line, httptext::Below::Path)) {
    publish(kRefused);
    return 0;
  }
  const std::string server = str(CInterConfiguration::getInstance()->getUrl());
  url = (!line.empty() && line[0] == '/') ? server + line : server + "/" + line;
  return 1;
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
    if (placeholders < std::size(values)) filled += values[placeholders];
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

bool CHttp::buildRequest(const std::string& url, bool viaProxy, const std::string& serverHost, uint16_t serverPort,
                         const std::string& path, std::string& request) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  // Credentials are sent only when both texts have a value (empty ones included).
  auto addCredentials = [&](const char* field, const char* user, const char* password) {
    if (!user || !password) return true;
    const std::string credentials = std::string(user) + ":" + password;
    return fitsIn(credentials, httptext::kMaxCredentialsLength, "identifiants") &&
           addRequestLine(request, std::string(field) + httptext::encodeCredentials(user, password));
  };
  request.clear();
  // A URL without a path gives "GET  HTTP/1.1": sent as it is, never mended.
  return addRequestLine(request, "GET " + (viaProxy ? url : path) + " HTTP/1.1") &&
         addCredentials("Authorization: Basic ", config->getNomNotes(), config->getPswdNotes()) &&
         addRequestLine(request, httptext::kAcceptLine) && addRequestLine(request, httptext::kAcceptLanguageLine) &&
         addRequestLine(request, httptext::kUserAgentLine) &&
         addRequestLine(request, "Host: " + serverHost + ":" + std::to_string(serverPort)) &&
         addRequestLine(request, viaProxy ? "Proxy-Connection: Close" : "Connection: Keep-Alive") &&
         (!viaProxy || addCredentials("Proxy-Authorization: Basic ", config->getUserProxy(), config->getPswdProxy())) &&
         addRequestLine(request, "");
}

// The connection failed: the reachability probe tells a server that is down (the Internet
// answers) from a machine without Internet access (the connection's own error stays).
Outcome CHttp::unreachableServer(bool viaProxy, const std::string& proxySetting, const Outcome& connection) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  CHttpPing probe;
  if (viaProxy) {
    uint16_t proxyPort = kDefaultPort;
    std::string proxyHost;
    httptext::readProxySetting(proxySetting, proxyPort, proxyHost);
    probe.setProxy(proxyHost, proxyPort, str(config->getUserProxy()), str(config->getPswdProxy()));
  }
  Outcome outcome = connection;
  // A name without an IPv4 address is a host that cannot be reached.
  if (outcome == Outcome::failure(code::kSocketError, platform::kWsaNoData))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostunreach);
  // The host sees the connection's failure while the probe runs.
  publish(outcome);
  if (probe.ping(config->getPingHost(), kProbeAttempts, kProbeTimeoutMs))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  return outcome;
}

Outcome CHttp::exchange(const std::string& url, const std::string& destination, int32_t lastAttempt, int64_t maxEntity,
                        bool& received) {
  static const char* const kOp = "CHttp::downloadData";
  OND_LOG_ENTRY(kOp);
  const std::string proxySetting = str(CInterConfiguration::getInstance()->getProxy());
  const bool viaProxy = !proxySetting.empty();

  std::string peerHost;
  uint16_t peerPort = kDefaultPort;
  if (viaProxy) {
    httptext::readProxySetting(proxySetting, peerPort, peerHost);
    OND_LOG_INFO(kOp, "send : presence de PROXY : " + peerHost + ":" + std::to_string(peerPort));
  } else {
    OND_LOG_INFO(kOp, "send : pas de PROXY");
  }
  std::string serverHost;
  uint16_t serverPort = kDefaultPort;
  const std::string path = httptext::readUrl(url, serverPort, serverHost);
  if (!viaProxy) {
    peerHost = serverHost;
    peerPort = serverPort;
  }
  std::string request;
  // The proxy setting is a configuration field of 255 characters: its host always fits.
  if (!withoutControlCharacters(url) || !fitsIn(serverHost, httptext::kMaxHostLength, "nom du serveur") ||
      !buildRequest(url, viaProxy, serverHost, serverPort, path, request))
    return kRefused;

  Connection connection = openConnection(peerHost, peerPort, lastAttempt);
  if (!connection.socket.valid()) return unreachableServer(viaProxy, proxySetting, connection.outcome);
  Outcome outcome = connection.socket.sendAll(request.data(), request.size())
                        ? Get(connection.socket, destination, maxEntity)
                        : tcpconnection::socketFailure(kOp, "Erreur send : ");
  // A proxy answering 500 could not reach the update server.
  if (viaProxy && outcome == Outcome::failure(code::kHttpStatus, kProxyServerError))
    outcome = Outcome::failure(code::kSocketError, platform::kWsaEhostdown);
  received = outcome.ok();
  // A socket the system refuses to close is reported, yet what came in full stays received.
  if (!connection.socket.close()) outcome = tcpconnection::socketFailure(kOp, "Erreur closesocket : ");
  return outcome;
}

int32_t CHttp::downloadData(const std::string& url, const std::string& destination, int32_t lastAttempt,
                            int64_t maxEntity) {
  bool received = false;
  publish(exchange(url, destination, lastAttempt, maxEntity, received));
  return received ? 1 : 0;
}

int32_t CHttp::downloadWithAttempts(const std::string& url, const std::string& destination, int64_t maxEntity) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    publish(Outcome::success());
    if (downloadData(url, destination, attempt == kAttempts ? 1 : 0, maxEntity)) return 1;
  }
  return 0;
}

CHttp::LocalList CHttp::copyLocalList(std::string& answerPath) {
  static const char* const kOp = "CHttp::downloadFromURL";
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string source = str(config->getPathUpdateLocal()) + str(config->getFileNameUpdateLocal());
  // Only a regular file: a FIFO would hang the run, a device such as /dev/zero fill the disk.
  StdioFile input(platform::openRegularFileForReading(source));
  if (!input) return LocalList::Absent;

  std::string path = str(config->getExtract());
  if (!path.empty() && !platform::isPathSeparator(path.back())) path += platform::kPathSeparator;
  path += kAnswerFileName;
  StdioFile output = openStdioFile(path, "wb");
  if (!output) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur ouverture fichier " + path + " en écriture");
    return LocalList::NotStored;
  }
  std::vector<char> chunk(size_t{64} * 1024);
  bool written = true;
  for (size_t n; written && (n = std::fread(chunk.data(), 1, chunk.size(), input.get())) > 0;)
    written = std::fwrite(chunk.data(), 1, n, output.get()) == n;
  written = !std::ferror(input.get()) && closeStdioFile(output) && written;
  if (!written) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur ecriture fichier de reception");
    return LocalList::NotStored;
  }
  answerPath = path;
  return LocalList::Copied;
}

int32_t CHttp::downloadFromInternet(const char* agentTemplate, std::string& answerPath, const char* version) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  std::string agent;
  if ((version && !keptOnServer(version, httptext::Below::QueryValue)) || !generateURL(agentTemplate, version, agent)) {
    publish(kRefused);
    return 0;
  }
  // A server URL of at most 255 characters and an agent URL of at most 511 keep within 1023.
  const std::string fullUrl = str(config->getUrl()) + "/" + agent;
  answerPath = CInterConfiguration::generateFichierTemp(str(config->getExtract()), 0);
  return downloadWithAttempts(fullUrl, answerPath, kMaxAgentAnswer);
}

int32_t CHttp::downloadFromURL(const char* agentTemplate, std::string& answerPath, const char* version) {
  static const char* const kOp = "CHttp::downloadFromURL";
  OND_LOG_ENTRY(kOp);
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string extract = str(config->getExtract());
  // Without a working directory the answer would be written at the root of the file system.
  if (extract.empty()) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur : EXTRACT vide, la réponse ne peut être enregistrée");
    publish(Outcome::failure(code::kAnswerNotStored));
    return 0;
  }
  makeDirectoryPath(extract);
  if (str(config->getPathUpdateLocal()) == kInternetSource)
    return downloadFromInternet(agentTemplate, answerPath, version);
  switch (copyLocalList(answerPath)) {
    case LocalList::Copied: return 1;
    // Deliberately without a code: a missing list leaves the status record as the caller left it.
    case LocalList::Absent: return 0;
    case LocalList::NotStored: break;
  }
  publish(Outcome::failure(code::kAnswerNotStored));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Reception

Outcome CHttp::Get(platform::Socket& socket, const std::string& path, int64_t maxEntity) {
  static const char* const kOp = "CHttp::Get";
  OND_LOG_ENTRY(kOp);
  const size_t bufferSize = reception::bufferSize();
  AnswerFile file(maxEntity);
  const Outcome opened = file.open(path);
  if (!opened.ok()) return opened;
  const Outcome received = reception::receiveAnswer(socket, bufferSize, file);
  if (received.ok())
    OND_LOG_INFO(kOp, "Get : SUCCES");
  else
    OND_LOG_ERROR_REPORT(kOp, "Erreur : " + std::to_string(received.primary));
  // A file that cannot be closed may lack its last bytes: nothing received counts then.
  const Outcome closed = file.close();
  return closed.ok() ? received : closed;
}
