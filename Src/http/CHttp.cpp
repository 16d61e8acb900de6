#include "http/CHttp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "http/CHttpPing.h"
#include "http/HttpText.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Sleep.h"

namespace {

constexpr uint16_t kSocketVersion = 0x0202;
constexpr uint16_t kDefaultPort = 80;
constexpr int32_t kDefaultBufferSize = 3000;
constexpr int kAttempts = 3;
constexpr int32_t kProbeAttempts = 3;
constexpr uint32_t kProbeTimeoutMs = 1000;
constexpr const char* kInternetSource = "INTERNET";
constexpr const char* kAnswerFileName = "inter0.tmp";
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, */*";
constexpr const char* kAcceptLanguage = "Accept-Language: fr";
constexpr const char* kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";
constexpr const char* kPlaceholder = "###";

std::string socketErrorText(int32_t number) {
  return std::to_string(number) + platform::getLastSocketErrorDetail();
}

// Unbuffered, so that each receive reaches the file (and shows its write error) before the next.
StdioFile openForWriting(const std::string& path) {
  StdioFile file = openStdioFile(path, "wb");
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

int64_t leadingDecimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

CHttp::CHttp() : m_erreur(CErreur::getInstance()), m_socketVersion(kSocketVersion) {
  OND_LOG_ENTRY("CHttp::CHttp");
}

CHttp::~CHttp() { OND_LOG_ENTRY("CHttp::~CHttp"); }

// ---------------------------------------------------------------------------------------------
// Connection

void CHttp::recordSocketFailure(const char* operation, const char* text) {
  const int32_t number = platform::getLastSocketError();
  m_erreur->setErrorCode(-10002, number);
  C_Logger::getInstance()->logError(logmsg::report(__FILE__, __LINE__, operation, text + socketErrorText(number)));
}

platform::Socket CHttp::openClientSock(const std::string& host, uint16_t port, int32_t lastAttempt) {
  static const char* const kOp = "CHttp::openClientSock";
  OND_LOG_ENTRY(kOp);
  m_erreur->setErrorCode(-2, 0);
  platform::socketStartup(m_socketVersion);

  const httptext::Resolution resolution = httptext::resolveHost(host);
  switch (resolution.outcome) {
    case httptext::Resolved::Address:
      break;
    case httptext::Resolved::DottedWithoutName:
      m_erreur->setErrorCode(-10002, resolution.error);
      OND_LOG_WARN_REPORT(kOp, "Erreur gethostbyaddr essai 11004");
      break;
    case httptext::Resolved::LookupFailed:
      m_erreur->setErrorCode(-10002, resolution.error);
      OND_LOG_ERROR_REPORT(kOp, "Erreur gethostbyname : " + socketErrorText(resolution.error));
      return {};
    case httptext::Resolved::ReverseFailed:
      m_erreur->setErrorCode(-10002, resolution.error);
      OND_LOG_ERROR_REPORT(kOp, "Erreur gethostbyaddr : " + socketErrorText(resolution.error));
      return {};
  }

  platform::Socket socket = platform::Socket::openTcp();
  if (!socket.valid()) {
    recordSocketFailure(kOp, "Erreur socket : ");
    m_erreur->setErrorCode(-3, 0);
    return {};
  }
  if (!socket.connect(resolution.address, port)) {
    recordSocketFailure(kOp, "Erreur connect : ");
    return {};
  }
  // A failed option is only logged: the connection goes on.
  if (!socket.setKeepAlive(true)) recordSocketFailure(kOp, "Erreur KEEPALIVE setsockopt connection : ");
  if (!socket.setNoDelay(true)) recordSocketFailure(kOp, "Erreur NODELAY setsockopt connection : ");
  CInterConfiguration* config = CInterConfiguration::getInstance();
  if (lastAttempt == 1) {
    if (!socket.setReceiveTimeout(config->getTORecv()))
      recordSocketFailure(kOp, "Erreur RCVTIMEO setsockopt connection : ");
  } else if (!socket.setReceiveTimeout(config->getTORecvDef())) {
    recordSocketFailure(kOp, "Erreur RCVTIMEO DEFAULT setsockopt connection : ");
  }
  m_erreur->setErrorCode(1, 0);
  return socket;
}

// ---------------------------------------------------------------------------------------------
// Request

bool CHttp::fitsIn(const std::string& text, size_t longest, const char* what) {
  if (text.size() <= longest) return true;
  m_erreur->setErrorCode(-10002, platform::kWsaEinval);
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
  if (!clean) {
    m_erreur->setErrorCode(-10002, platform::kWsaEinval);
    OND_LOG_ERROR_REPORT("CHttp::downloadData", "Erreur URL avec caractère de contrôle, requête non envoyée");
  }
  return clean;
}

// A file-list line or a version name comes from the server's answers: the server's account must
// never go with a request that they point elsewhere.
bool CHttp::keptOnServer(const std::string& text, httptext::Below where) {
  if (httptext::staysOnServer(str(CInterConfiguration::getInstance()->getUrl()), text, where)) return true;
  m_erreur->setErrorCode(-10002, platform::kWsaEinval);
  OND_LOG_ERROR_REPORT("CHttp::keptOnServer",
                       "Erreur URL hors du serveur configuré, requête non envoyée : " + logmsg::escaped(text));
  return false;
}

int32_t CHttp::fileUrlBelowServer(const std::string& line, std::string& url) {
  if (!keptOnServer(line, httptext::Below::Path)) return 0;
  const std::string server = str(CInterConfiguration::getInstance()->getUrl());
  url = (!line.empty() && line[0] == '/') ? server + line : server + "/" + line;
  return 1;
}

int32_t CHttp::generateURL(const char* agentTemplate, const char* version, std::string& output) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string values[] = {str(config->getLangue()), str(config->getNomApp()),
                                str(config->getPswdApp()), str(version)};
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
  if (!fitsIn(filled, httptext::kMaxAgentUrlLength, "URL de l'agent")) return 0;
  output = filled;
  return 1;
}

std::string CHttp::extractURL(const std::string& url, uint16_t& port, std::string& host) {
  return httptext::readUrl(url, port, host);
}

// Unlike a URL, the setting keeps its port when it has none, skips its first seven characters
// when it holds "http://" anywhere, and has no path.
void CHttp::extractProxy(const std::string& setting, uint16_t& port, std::string& host) {
  const bool withScheme = setting.find(httptext::kHttpScheme) != std::string::npos;
  httptext::scanHostAndPort(setting, withScheme ? httptext::kHttpScheme.size() : 0, false, port, host);
}

const std::string& CHttp::encodeCredentials(const std::string& user, const std::string& password) {
  m_workBuffer = httptext::encodeBase64(user + ":" + password);
  return m_workBuffer;
}

int32_t CHttp::addRequestLine(std::string& request, const std::string& line) {
  switch (httptext::appendRequestLine(request, line)) {
    case httptext::LineAppend::Appended:
      return 1;
    case httptext::LineAppend::LineTooLong:
      return fitsIn(line, httptext::kMaxRequestLineLength, "ligne de requête");
    case httptext::LineAppend::RequestTooLong:
      break;
  }
  return fitsIn(request + line + "\r\n", httptext::kMaxRequestLength, "requête");
}

bool CHttp::buildRequest(const std::string& url, bool viaProxy, const std::string& serverHost,
                         uint16_t serverPort, const std::string& path, std::string& request) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  // Credentials are sent only when both texts have a value (empty ones included).
  auto addCredentials = [&](const char* field, const char* user, const char* password) {
    if (!user || !password) return true;
    const std::string credentials = std::string(user) + ":" + password;
    return fitsIn(credentials, httptext::kMaxCredentialsLength, "identifiants") &&
           addRequestLine(request, std::string(field) + encodeCredentials(user, password));
  };
  request.clear();
  return addRequestLine(request, "GET " + (viaProxy ? url : path) + " HTTP/1.1") &&
         addCredentials("Authorization: Basic ", config->getNomNotes(), config->getPswdNotes()) &&
         addRequestLine(request, kAccept) && addRequestLine(request, kAcceptLanguage) &&
         addRequestLine(request, kUserAgent) &&
         addRequestLine(request, "Host: " + serverHost + ":" + std::to_string(serverPort)) &&
         addRequestLine(request, viaProxy ? "Proxy-Connection: Close" : "Connection: Keep-Alive") &&
         (!viaProxy || addCredentials("Proxy-Authorization: Basic ", config->getUserProxy(),
                                      config->getPswdProxy())) &&
         addRequestLine(request, "");
}

void CHttp::reportUnreachableServer(bool viaProxy, const std::string& proxySetting) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  CHttpPing probe;
  if (viaProxy) {
    uint16_t proxyPort = kDefaultPort;
    std::string proxyHost;
    extractProxy(proxySetting, proxyPort, proxyHost);
    probe.setProxy(proxyHost, proxyPort, str(config->getUserProxy()), str(config->getPswdProxy()));
  }
  if (m_erreur->getPrimaryCode() == -10002 && m_erreur->getSecondaryCode() == platform::kWsaNoData)
    m_erreur->setErrorCode(-10002, platform::kWsaEhostunreach);
  // The Internet answers: the update server itself is down.
  if (probe.ping(config->getPingHost(), kProbeAttempts, kProbeTimeoutMs))
    m_erreur->setErrorCode(-10002, platform::kWsaEhostdown);
}

int32_t CHttp::downloadData(const std::string& url, const std::string& destination, int32_t lastAttempt) {
  static const char* const kOp = "CHttp::downloadData";
  OND_LOG_ENTRY(kOp);
  const std::string proxySetting = str(CInterConfiguration::getInstance()->getProxy());
  const bool viaProxy = !proxySetting.empty();

  std::string peerHost;
  uint16_t peerPort = kDefaultPort;
  if (viaProxy) {
    extractProxy(proxySetting, peerPort, peerHost);
    OND_LOG_INFO(kOp, "send : presence de PROXY : " + peerHost + ":" + std::to_string(peerPort));
  } else {
    OND_LOG_INFO(kOp, "send : pas de PROXY");
  }
  std::string serverHost;
  uint16_t serverPort = kDefaultPort;
  const std::string path = extractURL(url, serverPort, serverHost);
  if (!viaProxy) {
    peerHost = serverHost;
    peerPort = serverPort;
  }
  std::string request;
  // The proxy setting is a configuration field of 255 characters: its host always fits.
  if (!withoutControlCharacters(url) || !fitsIn(serverHost, httptext::kMaxHostLength, "nom du serveur") ||
      !buildRequest(url, viaProxy, serverHost, serverPort, path, request))
    return 0;

  platform::Socket socket = openClientSock(peerHost, peerPort, lastAttempt);
  if (!socket.valid()) {
    reportUnreachableServer(viaProxy, proxySetting);
    return 0;
  }
  int32_t result = 0;
  if (!socket.sendAll(request.data(), request.size())) {
    recordSocketFailure(kOp, "Erreur send : ");
  } else {
    result = Get(socket, destination);
    // A proxy answering 500 could not reach the update server.
    if (!result && viaProxy && m_erreur->getPrimaryCode() == -10001 && m_erreur->getSecondaryCode() == 500)
      m_erreur->setErrorCode(-10002, platform::kWsaEhostdown);
  }
  if (!socket.close()) recordSocketFailure(kOp, "Erreur closesocket : ");
  return result;
}

int32_t CHttp::downloadLocalFile(std::string& answerPath) {
  static const char* const kOp = "CHttp::downloadFromURL";
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string source = str(config->getPathUpdateLocal()) + str(config->getFileNameUpdateLocal());
  // Only a regular file: a FIFO would hang the run, a device such as /dev/zero fill the disk.
  StdioFile input(platform::openRegularFileForReading(source));
  if (!input) return 0;

  std::string path = str(config->getExtract());
  if (!path.empty() && !platform::isPathSeparator(path.back())) path += platform::kPathSeparator;
  path += kAnswerFileName;
  StdioFile output = openStdioFile(path, "wb");
  if (!output) {
    m_erreur->setErrorCode(-1, 0);
    OND_LOG_ERROR_REPORT(kOp, "Erreur ouverture fichier " + path + " en écriture");
    return 0;
  }
  std::vector<char> chunk(64 * 1024);
  bool written = true;
  for (size_t n; written && (n = std::fread(chunk.data(), 1, chunk.size(), input.get())) > 0;)
    written = std::fwrite(chunk.data(), 1, n, output.get()) == n;
  written = !std::ferror(input.get()) && closeStdioFile(output) && written;
  if (!written) {
    m_erreur->setErrorCode(-1, 0);
    OND_LOG_ERROR_REPORT(kOp, "Erreur ecriture fichier de reception");
    return 0;
  }
  answerPath = path;
  return 1;
}

int32_t CHttp::downloadFromInternet(const char* agentTemplate, std::string& answerPath, const char* version) {
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  std::string agent;
  if ((version && !keptOnServer(version, httptext::Below::QueryValue)) || !generateURL(agentTemplate, version, agent))
    return 0;
  // A server URL of at most 255 characters and an agent URL of at most 511 keep within 1023.
  const std::string fullUrl = str(config->getUrl()) + "/" + agent;
  answerPath = CInterConfiguration::generateFichierTemp(str(config->getExtract()), 0);
  int32_t result = 0;
  for (int attempt = 1; attempt <= kAttempts && !result; ++attempt) {
    m_erreur->setErrorCode(1, 0);
    result = downloadData(fullUrl, answerPath, attempt == kAttempts ? 1 : 0);
  }
  return result;
}

int32_t CHttp::downloadFromURL(const char* agentTemplate, std::string& answerPath, const char* version) {
  static const char* const kOp = "CHttp::downloadFromURL";
  OND_LOG_ENTRY(kOp);
  const CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string extract = str(config->getExtract());
  // Without a working directory the answer would be written at the root of the file system.
  if (extract.empty()) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur : EXTRACT vide, la réponse ne peut être enregistrée");
    m_erreur->setErrorCode(-1, 0);
    return 0;
  }
  makeDirectoryPath(extract);
  if (str(config->getPathUpdateLocal()) != kInternetSource) return downloadLocalFile(answerPath);
  return downloadFromInternet(agentTemplate, answerPath, version);
}

// ---------------------------------------------------------------------------------------------
// Reception

int32_t CHttp::getHttpHeaderCode(const char* text) {
  static const char* const kOp = "CHttp::getHttpHeaderCode";
  OND_LOG_ENTRY(kOp);
  std::string code;
  if (!httptext::findStatusCode(text, code)) OND_LOG_ERROR_REPORT(kOp, "Erreur code HTTP non obtenu");
  if (code.size() == 3)
    m_erreur->setErrorCode(-10001, static_cast<int32_t>(leadingDecimal(code)));  // three characters
  else
    m_erreur->setErrorCode(-8, 0);
  if (m_erreur->getSecondaryCode() != 200) return 0;
  m_erreur->setErrorCode(1, 0);
  return 1;
}

int32_t CHttp::extractHttpHeader(const char* bytes, int32_t count, std::string& header) {
  OND_LOG_ENTRY("CHttp::extractHttpHeader");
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

bool CHttp::headerTooLong(const char* operation, size_t length) {
  m_erreur->setErrorCode(-8, 0);
  OND_LOG_ERROR_REPORT(operation, "Erreur entête HTTP trop long : " + std::to_string(length) +
                                      " octets ou plus (au plus " + std::to_string(httptext::kMaxHeaderLength) + ")");
  return true;
}

bool CHttp::writeEntity(const char* bytes, size_t count, std::FILE* file) {
  if (std::fwrite(bytes, 1, count, file) == count && !std::ferror(file)) return true;
  m_erreur->setErrorCode(-1, 0);
  OND_LOG_ERROR_REPORT("CHttp::writeEntity", "Erreur ecriture fichier de reception");
  return false;
}

CHttp::HeaderOutcome CHttp::getHttpHeaderAndEntity(const char* bytes, int32_t count, std::FILE* file,
                                                   int64_t& announcedLength, int64_t& firstEntityBytes) {
  static const char* const kOp = "CHttp::getHttpHeaderAndEntity";
  OND_LOG_ENTRY(kOp);
  std::string header;
  const int32_t headerLength = extractHttpHeader(bytes, count, header);
  if (headerLength < 0) {
    // Without its end in this many bytes, the header cannot fit any more.
    if (static_cast<size_t>(count) >= httptext::kMaxHeaderLength) {
      headerTooLong(kOp, static_cast<size_t>(count) + 1);
      return HeaderOutcome::TooLong;
    }
    OND_LOG_WARN_REPORT(kOp, "buffer reçu erroné ou fractionné");
    return HeaderOutcome::Incomplete;
  }
  if (static_cast<size_t>(headerLength) > httptext::kMaxHeaderLength) {
    headerTooLong(kOp, static_cast<size_t>(headerLength));
    return HeaderOutcome::TooLong;
  }
  const char* entity = bytes + headerLength;
  firstEntityBytes = count - headerLength;
  // "XXX" at offset 2 marks an AUTH_NOTE answer: it is logged only, the entity still written and accepted.
  if (firstEntityBytes >= 5 && std::memcmp(entity + 2, "XXX", 3) == 0) OND_LOG_ERROR_REPORT(kOp, "Erreur AUTH_NOTE");
  announcedLength = leadingDecimal(getHttpHeaderValue(header, "Content-Length"));
  OND_LOG_INFO(kOp, "lenHeader = " + std::to_string(headerLength));
  if (!writeEntity(entity, static_cast<size_t>(firstEntityBytes), file)) return HeaderOutcome::WriteFailed;
  return HeaderOutcome::Done;
}

int32_t CHttp::getHttpRestEntity(const char* bytes, int32_t count, std::FILE* file, int64_t& laterEntityBytes) {
  laterEntityBytes += count;
  return writeEntity(bytes, static_cast<size_t>(count), file) ? 1 : 0;
}

const std::string& CHttp::getHttpHeaderValue(const std::string& header, const std::string& name) {
  OND_LOG_ENTRY("CHttp::getHttpHeaderValue");
  std::string lowerHeader = header;
  std::string lowerName = name;
  m_workBuffer.clear();
  const size_t found = toLowerCase(lowerHeader).find(toLowerCase(lowerName));
  if (found == std::string::npos) return m_workBuffer;
  size_t at = header.find(':', found);
  if (at == std::string::npos) return m_workBuffer;
  at = header.find_first_not_of(' ', at + 1);
  if (at == std::string::npos) return m_workBuffer;
  m_workBuffer = header.substr(at, header.find_first_of("\r\n", at) - at);
  return m_workBuffer;
}

std::string& CHttp::toLowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int32_t CHttp::Get(platform::Socket& socket, const std::string& path) {
  static const char* const kOp = "CHttp::Get";
  OND_LOG_ENTRY(kOp);
  const int32_t configured = CInterConfiguration::getInstance()->getHttpBufferSize();
  const int32_t bufferSize = configured > 0 ? configured : kDefaultBufferSize;
  std::vector<char> buffer(static_cast<size_t>(bufferSize) + 1, 0);

  StdioFile file;
  if (path.empty()) {
    m_erreur->setErrorCode(-1, 0);
    OND_LOG_ERROR_REPORT(kOp, "Erreur le nom du fichier n'est pas renseigné");
  } else {
    file = openForWriting(path);
  }
  if (!file) {
    m_erreur->setErrorCode(-1, 0);
    OND_LOG_ERROR_REPORT(kOp, "Erreur ouverture fichier " + path + " en écriture");
    return 0;
  }

  int32_t received = socket.receive(buffer.data(), static_cast<size_t>(bufferSize));
  if (received < 0) {
    recordSocketFailure(kOp, "erreur de recv1 ");
  } else if (received == 0) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur Pas de retour de recv1");
    m_erreur->setErrorCode(-7, 0);
  }

  bool headerDone = false;
  // Ended on a refused header or an unwritable first entity: the code set then is the outcome.
  bool refused = false;
  int64_t announcedLength = 0, firstEntityBytes = 0, laterEntityBytes = 0;
  while (received > 0) {
    buffer[static_cast<size_t>(received)] = '\0';
    if (!headerDone) {
      if (getHttpHeaderCode(buffer.data()) == 1) {
        const HeaderOutcome outcome =
            getHttpHeaderAndEntity(buffer.data(), received, file.get(), announcedLength, firstEntityBytes);
        refused = outcome == HeaderOutcome::WriteFailed || outcome == HeaderOutcome::TooLong;
        if (refused) break;
        headerDone = outcome == HeaderOutcome::Done;
      } else if (m_erreur->getPrimaryCode() != -8) {
        break;
      } else if (static_cast<size_t>(received) >= httptext::kMaxHeaderLength) {
        refused = headerTooLong(kOp, static_cast<size_t>(received) + 1);
        break;
      }
    } else if (!getHttpRestEntity(buffer.data(), received, file.get(), laterEntityBytes)) {
      break;
    }
    platform::yieldProcessor();
    if (headerDone && (firstEntityBytes + laterEntityBytes >= announcedLength || announcedLength == 0)) break;

    if (headerDone) {
      std::fill(buffer.begin(), buffer.end(), '\0');
      received = socket.receive(buffer.data(), static_cast<size_t>(bufferSize));
    } else {
      // The header goes on in the next receive: keep what came so far.
      buffer.resize(static_cast<size_t>(received) + static_cast<size_t>(bufferSize) + 1, '\0');
      const int32_t more = socket.receive(buffer.data() + received, static_cast<size_t>(bufferSize));
      if (more == 0) {
        // The peer closed before the blank line: the answer can never be complete.
        m_erreur->setErrorCode(-7, 0);
        OND_LOG_ERROR_REPORT(kOp, "Erreur connexion fermée avant la fin de l'entête");
        break;
      }
      received = more < 0 ? -1 : received + more;
    }
    if (received < 0) recordSocketFailure(kOp, "Erreur de recv2 ");
  }

  if (!refused && firstEntityBytes + laterEntityBytes != announcedLength) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur fichier corrompu");
    m_erreur->setErrorCode(-7, 0);
  }
  int32_t result = 0;
  if (m_erreur->getPrimaryCode() == 1) {
    result = 1;
    OND_LOG_INFO(kOp, "Get : SUCCES");
  } else {
    OND_LOG_ERROR_REPORT(kOp, "Erreur : " + std::to_string(m_erreur->getPrimaryCode()));
  }
  if (!closeStdioFile(file)) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur fermeture fichier de reception");
    m_erreur->setErrorCode(-1, 0);
    result = 0;
  }
  return result;
}
