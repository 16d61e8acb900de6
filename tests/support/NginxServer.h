#pragma once
// The real nginx as the update server, in a private prefix below a temporary directory: a
// document root, agent answers as static files chosen by the query's "version" argument, HTTP
// Basic auth below a base path, https on request, and an access log the tests read. Loopback
// only, free port.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/Loopback.h"
#include "support/TempDir.h"

namespace testsupport {

// What the server presents when it speaks https.
struct NginxTls {
  std::string certificateFile;  // PEM, the leaf first, then the chain it sends
  std::string keyFile;
  std::string protocols = "TLSv1.2 TLSv1.3";
  std::string ciphers = "HIGH:!aNULL";  // add ":@SECLEVEL=0" to offer what OpenSSL now refuses
};

struct AccessEntry {
  std::string requestLine;    // "GET /base/agent?x HTTP/1.1"
  std::string authorization;  // the Authorization field as sent, "-" when absent
  int status = 0;
  std::string serverName;  // the name the client sent in its TLS handshake (SNI), "-" when none
  std::string range;       // the Range and If-Range fields as sent, "-" when absent
  std::string ifRange;
  int64_t bodyBytesSent = 0;      // the entity bytes nginx sent (to the socket: a cut client saw fewer)
  std::string clientAddress;      // the address the connection came from ("127.0.0.1", "::1")
  std::string host;               // the Host field as sent, "-" when absent
  int64_t connection = 0;         // nginx's serial number of the connection the request came on
  int64_t connectionRequest = 0;  // the request's number on its connection, from 1
  bool hasAuthorization() const { return authorization != "-"; }
};

class NginxServer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/nginx";
  static bool available();

  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // A file below the document root (directories created), served as it is.
  void addFile(const std::string& relativePath, const std::string& content);
  // The answer of the agent at agentPath (below the root, e.g. "base/DetermineVersion") to a
  // query whose version argument is versionArg; "" stands for a query without one. A file added
  // at agentPath itself answers every other version.
  void setAgentAnswer(const std::string& agentPath, const std::string& versionArg, const std::string& content);
  // Basic auth on everything below basePath ("/" = the whole site). Before start().
  void setBasicAuth(const std::string& user, const std::string& password, const std::string& basePath = "/");
  // Files of directives included in the http and in the server context (a published server's
  // http.conf and locations.conf). Before start().
  void includeConfiguration(const std::string& httpFile, const std::string& serverFile);
  // How long an idle persistent connection stays open (0: nginx answers "Connection: close" and
  // closes every connection after its answer) and how many requests one carries at most. Before
  // start(); nginx's defaults otherwise.
  void setKeepAlive(int idleSeconds, int requests = 1000);
  // Serves https only (no plain http) with this certificate. Before start().
  void enableTls(const NginxTls& tls) { m_tls = tls; }
  // Listens on [::1] too, on the same port as on 127.0.0.1 (see hasIpv6Loopback). Before start().
  void listenOnIpv6Loopback() { m_ipv6 = true; }
  // Sends every answer at most at this rate (nginx's limit_rate: "512k", "1m"), so that a test can
  // act in the middle of a transfer. Before start().
  void setRateLimit(const std::string& rate) { m_rateLimit = rate; }

  // Writes the configuration, runs nginx and waits until it listens; throws on failure.
  void start();
  void stop();
  // Runs nginx again after stop(), on the same port and with the same access log, as a server
  // restarted by its administrator; waits until it listens; throws when the port is taken.
  void startAgain();

  uint16_t port() const { return m_port; }
  std::string address() const { return loopbackAddress(m_port); }
  // "http://127.0.0.1:port" + basePath ("https://" once TLS is enabled)
  std::string url(const std::string& basePath = "") const;
  // "http://[::1]:port" + basePath, the same over IPv6 (listenOnIpv6Loopback)
  std::string ipv6Url(const std::string& basePath = "") const;
  const std::string& root() const { return m_root; }

  std::vector<AccessEntry> accessLog() const;
  // The access log once it holds at least count entries (nginx writes an entry after the
  // answer went out), or as it is after a bound of 5 s.
  std::vector<AccessEntry> waitForAccessLog(size_t count) const;
  std::string errorLog() const;
  // The same requests in nginx's combined format, the one a published server's access log has.
  std::string combinedLogPath() const;

 private:
  std::string configuration() const;
  // Runs nginx on a free port; false, nginx stopped, when it did not come to listen there.
  bool startOnFreePort();
  // Runs nginx on m_port with the written configuration; false, nginx stopped, when it did not
  // come to listen there.
  bool startOnItsPort();

  TempDir m_prefix;
  std::string m_root;
  uint16_t m_port = 0;
  std::string m_authUser, m_authPassword, m_authBase;
  std::string m_httpInclude, m_serverInclude;
  std::string m_keepAlive;  // the directives of setKeepAlive
  NginxTls m_tls;
  bool m_ipv6 = false;
  std::string m_rateLimit;
  ChildProcess m_process;
};

// Debian's tinyproxy on a free loopback port, foreground, allowing 127.0.0.1, with BasicAuth
// when a user is given; logs in a temporary directory. Started by the constructor.
class TinyProxyServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/tinyproxy";
  static bool available();

  explicit TinyProxyServer(const std::string& user = "", const std::string& password = "");
  ~TinyProxyServer();
  TinyProxyServer(const TinyProxyServer&) = delete;
  TinyProxyServer& operator=(const TinyProxyServer&) = delete;

  uint16_t port() const { return m_port; }
  std::string address() const { return loopbackAddress(m_port); }
  std::string log() const;

 private:
  bool startOnFreePort(const std::string& user, const std::string& password);

  TempDir m_dir;
  uint16_t m_port = 0;
  ChildProcess m_process;
};

}  // namespace testsupport
