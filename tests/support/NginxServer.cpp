/*
 * Runs real nginx and tinyproxy processes for the tests, each in a temporary directory that holds
 * its configuration, pid file and logs. For nginx, the setters store settings that start() turns
 * into one configuration text; documents and agent answers are plain files that nginx reads from
 * disk. Both servers start through one helper, which takes the pid file as the sign of a bound
 * port, and both retry on a new port when that fails. After start(), stop() and startAgain() reuse
 * the port and the written configuration, and the access log is parsed back into entries by the
 * field order of its log_format.
 */
#include "support/NginxServer.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Applies to each wait on its own: an attempt may spend it once on the pid file and once more on
// the listener.
constexpr auto kStartLimit = std::chrono::milliseconds(10000);
constexpr int kStartAttempts = 3;
// File name of the answer to a query without a version. The map in configuration() and
// setAgentAnswer() have to agree on it, as an empty string cannot name a file.
constexpr const char* kNoVersion = "_none_";

// Creates the parent directories first, since opening a file for writing does not make them;
// directories that already exist are no error.
void writeCreating(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  writeFile(path, content);
}

// Strips leading slashes only: "//base/agent" gives "base/agent", "base/" stays as it is, and a
// path of nothing but slashes gives "".
std::string trimmedSlashes(const std::string& path) {
  const size_t from = path.find_first_not_of('/');
  return from == std::string::npos ? "" : path.substr(from);
}

// Starts a server that writes its pid file once its port is bound, and waits for it: then the
// listener on the port is the server's own, not one that another process opened on it. A server
// whose port was taken ends without the file; false then, and the caller tries another port.
bool startedOnItsPort(ChildProcess& process, const std::vector<std::string>& command, const std::string& pidFile,
                      const std::string& output, uint16_t port) {
  // A pid file left by an earlier run, as before startAgain(), would end the wait below before
  // this process has bound anything.
  std::filesystem::remove(pidFile);
  process.start(command, output);
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // Three ways out: the file appears, the process ends (a taken port, a rejected configuration),
  // or time runs out. The file is then looked at again to tell success from the other two.
  while (!fileExists(pidFile) && process.running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (fileExists(pidFile) && waitForListener(port, kStartLimit)) return true;
  // The process may still be alive after a time-out; it is stopped so that the caller can start
  // the same ChildProcess again.
  process.stop();
  return false;
}

}  // namespace

bool NginxServer::available() { return ::access(kProgram, X_OK) == 0; }

// m_root is built from m_prefix, so m_prefix has to stay declared before it. The tmp directory is
// the parent of the *_temp_path directories named in configuration().
NginxServer::NginxServer() : m_root(m_prefix.sub("html")) {
  std::filesystem::create_directories(m_root);
  std::filesystem::create_directories(m_prefix.sub("tmp"));
}

NginxServer::~NginxServer() { stop(); }

void NginxServer::addFile(const std::string& relativePath, const std::string& content) {
  writeCreating(m_root + "/" + trimmedSlashes(relativePath), content);
}

// Stores the answer where try_files looks first. For "/base/agent" and version "1.2" the file is
// html/base/agent.answers/1.2, which answers /base/agent?version=1.2. nginx does not decode
// $arg_version, so a version with escaped characters has to be given as the client sends it.
void NginxServer::setAgentAnswer(const std::string& agentPath, const std::string& versionArg,
                                 const std::string& content) {
  addFile(trimmedSlashes(agentPath) + ".answers/" + (versionArg.empty() ? kNoVersion : versionArg), content);
}

void NginxServer::setBasicAuth(const std::string& user, const std::string& password, const std::string& basePath) {
  m_authUser = user;
  m_authPassword = password;
  // nginx locations begin with a slash: "base" becomes "/base", and "" becomes "/", the whole
  // site.
  m_authBase = basePath.empty() || basePath[0] != '/' ? "/" + basePath : basePath;
}

void NginxServer::includeConfiguration(const std::string& httpFile, const std::string& serverFile) {
  m_httpInclude = httpFile;
  m_serverInclude = serverFile;
}

// Kept as finished directives for the http block. With 5 and 2 they are "keepalive_timeout 5s;"
// and "keepalive_requests 2;"; until this is called the string is empty and adds nothing.
void NginxServer::setKeepAlive(int idleSeconds, int requests) {
  m_keepAlive = "  keepalive_timeout " + std::to_string(idleSeconds) + "s;\n  keepalive_requests " +
                std::to_string(requests) + ";\n";
}

// A certificate file is the one switch for https, here as in configuration(), so the scheme
// matches what the server listens for.
std::string NginxServer::url(const std::string& basePath) const {
  return (m_tls.certificateFile.empty() ? "http://" : "https://") + address() + basePath;
}

std::string NginxServer::ipv6Url(const std::string& basePath) const {
  return (m_tls.certificateFile.empty() ? "http://" : "https://") + ("[::1]:" + std::to_string(m_port)) + basePath;
}

// Builds the text from the stored settings and m_port, so the port has to be chosen first, and a
// setting changed after start() does not reach the running server. The log_format fields are
// separated by tabs in the order accessLog() reads them; a change to one needs the same change in
// the other.
std::string NginxServer::configuration() const {
  const std::string prefix = m_prefix.path();
  const std::string serve = "      try_files $uri.answers/$ondravel_version $uri =404;\n";
  const std::string auth = "      auth_basic \"Ondravel\";\n      auth_basic_user_file " + prefix + "/htpasswd;\n";
  std::ostringstream conf;
  if (::geteuid() == 0) conf << "user root;\n";  // the workers read the private prefix
  // Without "daemon off" nginx would detach, and the process that ChildProcess watches and stops
  // would end at once.
  conf << "daemon off;\nworker_processes 1;\npid " << prefix << "/nginx.pid;\n"
       << "error_log " << prefix << "/error.log info;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  default_type text/plain;\n"
       << "  log_format ondravel '$request\\t$http_authorization\\t$status\\t$ssl_server_name\\t$http_range\\t"
       << "$http_if_range\t$body_bytes_sent\t$remote_addr\t$http_host\t$connection\t$connection_requests';\n"
       << m_keepAlive << "  access_log " << prefix
       << "/access.log ondravel;\n"
       // nginx's own format beside it, as a publisher's server writes it, for the tools that read one.
       << "  access_log " << prefix << "/combined.log combined;\n";
  // nginx creates these directories when it starts, at built-in system paths unless told
  // otherwise; below the prefix they need no special rights and are removed with it.
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf << "  " << kind << "_temp_path " << prefix << "/tmp/" << kind << ";\n";
  // An empty $arg_version, whether the argument is absent or has no value, becomes the reserved
  // file name; any other value is used unchanged.
  conf << "  map $arg_version $ondravel_version { \"\" " << kNoVersion << "; default $arg_version; }\n";
  if (!m_httpInclude.empty()) conf << "  include " << m_httpInclude << ";\n";
  conf << "  server {\n"
       << "    listen 127.0.0.1:" << m_port << (m_tls.certificateFile.empty() ? "" : " ssl") << ";\n";
  if (m_ipv6) conf << "    listen [::1]:" << m_port << (m_tls.certificateFile.empty() ? "" : " ssl") << ";\n";
  conf << "    root " << m_root << ";\n";
  if (!m_rateLimit.empty()) conf << "    limit_rate " << m_rateLimit << ";\n";
  if (!m_tls.certificateFile.empty()) {
    conf << "    ssl_certificate " << m_tls.certificateFile << ";\n"
         << "    ssl_certificate_key " << m_tls.keyFile << ";\n"
         << "    ssl_protocols " << m_tls.protocols << ";\n"
         << "    ssl_ciphers " << m_tls.ciphers << ";\n";
  }
  // The included file must not define "location /" itself: one is written below in either case,
  // and nginx rejects a duplicate. The same holds for the Basic auth path.
  if (!m_serverInclude.empty()) conf << "    include " << m_serverInclude << ";\n";
  const bool withAuth = !m_authUser.empty();
  // Auth on "/" has to go into the one root location, since a second "location /" would be a
  // duplicate. Any other base gets its own block, which repeats the try_files line because nginx
  // serves a request from the longest matching prefix alone.
  if (withAuth && m_authBase == "/") {
    conf << "    location / {\n" << auth << serve << "    }\n";
  } else {
    conf << "    location / {\n" << serve << "    }\n";
    if (withAuth) conf << "    location " << m_authBase << " {\n" << auth << serve << "    }\n";
  }
  conf << "  }\n}\n";
  return conf.str();
}

void NginxServer::start() {
  if (!available()) throw std::runtime_error("nginx is not installed");
  // The {PLAIN} scheme lets nginx compare the password without a hash having to be made here.
  if (!m_authUser.empty()) writeFile(m_prefix.sub("htpasswd"), m_authUser + ":{PLAIN}" + m_authPassword + "\n");
  // The free port may be taken by another process before nginx binds it: nginx then ends, and
  // starts again on another one.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (startOnFreePort()) return;
  }
  // Both sources are needed: a failure may show in the error log or only on the program's own
  // output. A file that was not created reads as empty.
  throw std::runtime_error("nginx did not start: " + errorLog() + readFile(m_prefix.sub("nginx.out")));
}

// Each attempt writes the configuration anew because the port is part of it, and empties the
// access log so that it begins with this server. startAgain() skips this function, which is how it
// keeps port and log.
bool NginxServer::startOnFreePort() {
  m_port = freeLoopbackPort();
  writeFile(m_prefix.sub("nginx.conf"), configuration());
  writeFile(m_prefix.sub("access.log"), "");
  return startOnItsPort();
}

void NginxServer::startAgain() {
  if (!startOnItsPort()) throw std::runtime_error("nginx did not start again on port " + std::to_string(m_port));
}

bool NginxServer::startOnItsPort() {
  // -e gives nginx its error log before it has read the configuration; without it, early messages
  // would go to the built-in path.
  return startedOnItsPort(
      m_process,
      {kProgram, "-p", m_prefix.path() + "/", "-e", m_prefix.sub("error.log"), "-c", m_prefix.sub("nginx.conf")},
      m_prefix.sub("nginx.pid"), m_prefix.sub("nginx.out"), m_port);
}

void NginxServer::stop() { m_process.stop(); }

namespace {
// nginx writes a double quote, a backslash and a byte outside printable ASCII of a field as \xHH.
std::string unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    // Takes four characters and yields one byte: \x22 becomes a double quote, with i moved by 3
    // here and by 1 in the loop. A literal backslash is logged as \x5C, so "\x" in a field is an
    // escape.
    if (field.compare(i, 2, "\\x") == 0 && i + 4 <= field.size()) {
      text += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}
}  // namespace

// Reads the whole file on each call. A tab inside a field is logged as \x09, so splitting at tabs
// keeps the columns aligned.
std::vector<AccessEntry> NginxServer::accessLog() const {
  std::vector<AccessEntry> entries;
  std::istringstream log(readFile(m_prefix.sub("access.log")));
  for (std::string line; std::getline(log, line);) {
    AccessEntry entry;
    std::istringstream fields(line);
    std::string status, bodyBytes;
    std::getline(fields, entry.requestLine, '\t');
    std::getline(fields, entry.authorization, '\t');
    std::getline(fields, status, '\t');
    std::getline(fields, entry.serverName, '\t');
    std::getline(fields, entry.range, '\t');
    std::getline(fields, entry.ifRange, '\t');
    std::string connection, connectionRequest;
    std::getline(fields, bodyBytes, '\t');
    std::getline(fields, entry.clientAddress, '\t');
    std::getline(fields, entry.host, '\t');
    std::getline(fields, connection, '\t');
    std::getline(fields, connectionRequest);
    // Numbers are read as text first; "-" or a missing field gives 0.
    entry.status = std::atoi(status.c_str());
    entry.connection = std::atoll(connection.c_str());
    entry.connectionRequest = std::atoll(connectionRequest.c_str());
    // An entity tag carries double quotes, so it is logged as \x22abc\x22 and has to be decoded
    // before a test can compare it.
    entry.ifRange = unescaped(entry.ifRange);
    entry.bodyBytesSent = std::atoll(bodyBytes.c_str());
    entries.push_back(entry);
  }
  return entries;
}

std::vector<AccessEntry> NginxServer::waitForAccessLog(size_t count) const {
  // 250 rounds of 20 ms make the bound of 5 s. Running out is no error: the caller gets what is
  // there and has to check the size.
  for (int i = 0; i < 250; ++i) {
    std::vector<AccessEntry> entries = accessLog();
    if (entries.size() >= count) return entries;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return accessLog();
}

std::string NginxServer::errorLog() const { return readFile(m_prefix.sub("error.log")); }

std::string NginxServer::combinedLogPath() const { return m_prefix.sub("combined.log"); }

bool TinyProxyServer::available() { return ::access(kProgram, X_OK) == 0; }

TinyProxyServer::TinyProxyServer(const std::string& user, const std::string& password) {
  if (!available()) throw std::runtime_error("tinyproxy is not installed");
  // As for nginx: a port taken before tinyproxy binds it ends tinyproxy, which starts on another.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (startOnFreePort(user, password)) return;
  }
  throw std::runtime_error("tinyproxy did not start: " + readFile(m_dir.sub("tinyproxy.out")));
}

// The port is part of the configuration, so each attempt writes the file anew. -d keeps tinyproxy
// in the foreground, where ChildProcess can watch and stop it.
bool TinyProxyServer::startOnFreePort(const std::string& user, const std::string& password) {
  m_port = freeLoopbackPort();
  std::ostringstream conf;
  conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 10\nAllow 127.0.0.1\nMaxClients 16\n"
       << "LogFile \"" << m_dir.sub("tinyproxy.log") << "\"\nLogLevel Info\n"
       << "PidFile \"" << m_dir.sub("tinyproxy.pid") << "\"\n";
  if (!user.empty()) conf << "BasicAuth " << user << " " << password << "\n";
  writeFile(m_dir.sub("tinyproxy.conf"), conf.str());
  return startedOnItsPort(m_process, {kProgram, "-d", "-c", m_dir.sub("tinyproxy.conf")}, m_dir.sub("tinyproxy.pid"),
                          m_dir.sub("tinyproxy.out"), m_port);
}

// Ends the process while its directory still exists.
TinyProxyServer::~TinyProxyServer() { m_process.stop(); }

// Joins the log file and the captured output, in that order; a missing one counts as empty.
std::string TinyProxyServer::log() const {
  return readFile(m_dir.sub("tinyproxy.log")) + readFile(m_dir.sub("tinyproxy.out"));
}

}  // namespace testsupport
