/*
 * Serves scripted answers over loopback TCP, one connection at a time on its own thread. The
 * static builders turn a byte string into timed steps; serve accepts a connection, copies the
 * script for its position and passes it to handle, which reads the request if asked, sends the
 * steps and then holds the connection open. Scripts and request records are shared with the test
 * thread under one mutex. ReachabilityResponder is a FaultServer with a prepared script list.
 */
#include "support/FaultServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <sstream>

#include "support/ClientIo.h"
#include "support/Loopback.h"

namespace testsupport {

namespace {

FaultScript unread(FaultScript script, std::chrono::milliseconds hold) {
  script.readRequest = false;
  script.holdOpen = hold;
  return script;
}

}  // namespace

FaultScript FaultScript::answer(const std::string& bytes) { return pieces(bytes, {}); }

FaultScript FaultScript::pieces(const std::string& bytes, const std::vector<size_t>& cuts,
                                std::chrono::milliseconds pause) {
  FaultScript script;
  size_t from = 0;
  // Cuts are absolute offsets in ascending order, none beyond the end. "HTTP/1.1" with cuts 3 and
  // 5 gives "HTT", "P/" and "1.1"; the first piece goes without a pause.
  for (size_t cut : cuts) {
    script.steps.push_back(
        {script.steps.empty() ? std::chrono::milliseconds(0) : pause, bytes.substr(from, cut - from)});
    from = cut;
  }
  script.steps.push_back({script.steps.empty() ? std::chrono::milliseconds(0) : pause, bytes.substr(from)});
  return script;
}

FaultScript FaultScript::slow(const std::string& bytes, size_t pieceSize, std::chrono::milliseconds pause) {
  std::vector<size_t> cuts;
  // pieceSize must be above 0, or the loop would not advance. Ten bytes in pieces of 4 give cuts 4
  // and 8, so pieces of 4, 4 and 2.
  for (size_t cut = pieceSize; cut < bytes.size(); cut += pieceSize) cuts.push_back(cut);
  return pieces(bytes, cuts, pause);
}

// readRequest keeps its default of true, so the request is still read and recorded before the
// close.
FaultScript FaultScript::closeAtOnce() { return FaultScript{}; }

FaultScript FaultScript::silent(std::chrono::milliseconds hold) { return unread(closeAtOnce(), hold); }

FaultScript FaultScript::unreadAnswer(const std::string& bytes, std::chrono::milliseconds hold) {
  return unread(answer(bytes), hold);
}

std::string FaultScript::httpAnswer(const std::string& status, const std::string& entity,
                                    const std::string& extraHeaders) {
  // Each line in extraHeaders must bring its own CRLF, because the blank line follows directly.
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(entity.size()) + "\r\n" + extraHeaders +
         "\r\n" + entity;
}

std::string FaultScript::chunkedAnswer(const std::string& entity, size_t chunkSize) {
  std::ostringstream answer;
  // std::hex stays in force for the chunk sizes below: 20 bytes in chunks of 16 are announced as
  // "10" and "4".
  answer << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" << std::hex;
  for (size_t at = 0; at < entity.size(); at += chunkSize)
    answer << std::min(chunkSize, entity.size() - at) << "\r\n" << entity.substr(at, chunkSize) << "\r\n";
  answer << "0\r\n\r\n";
  return answer.str();
}

FaultServer::FaultServer() : m_listener(listenOnLoopback()), m_scripts{FaultScript::closeAtOnce()} {
  m_thread = std::thread([this] { serve(); });
}

FaultServer::~FaultServer() {
  m_stop = true;
  m_thread.join();
}

std::string FaultServer::address() const { return loopbackAddress(m_listener.port); }

void FaultServer::setScripts(std::vector<FaultScript> scripts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The connection count is not reset, so a list set after two connections starts with its third
  // script, or its last if it is shorter.
  m_scripts = std::move(scripts);
  // serve computes size() - 1, so the list must never be empty.
  if (m_scripts.empty()) m_scripts.push_back(FaultScript::closeAtOnce());
}

std::vector<std::chrono::steady_clock::time_point> FaultServer::requestTimes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requestTimes;
}

std::vector<std::string> FaultServer::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

size_t FaultServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections;
}

void FaultServer::serve() {
  while (!m_stop) {
    if (!readable(m_listener.socket.get(), std::chrono::milliseconds(20))) continue;
    const OwnedFd client = acceptConnection(m_listener.socket);
    if (!client.valid()) continue;
    FaultScript script;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // With two scripts, the first connection gets the first and all later ones the second. The
      // copy lets setScripts replace the list while this connection is served.
      script = m_scripts[std::min(m_connections, m_scripts.size() - 1)];
      ++m_connections;
      // Adds the entry that handle fills through back(); this pairing relies on connections being
      // served one at a time.
      m_requests.emplace_back();
    }
    handle(client.get(), script);
  }
}

void FaultServer::handle(int client, const FaultScript& script) {
  const std::string request = script.readRequest ? readRequestHead(client, m_stop) : "";
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.back() = request;
    m_requestTimes.push_back(std::chrono::steady_clock::now());
  }
  for (const FaultStep& step : script.steps) {
    if (!pauseUnlessClosed(step.delayBefore, client, m_stop)) {
      // The pause also ends when the server stops, which is not the client giving up.
      if (!m_stop) ++m_abandoned;
      return;
    }
    const ssize_t sent = ::send(client, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) return;
    m_bytesSent += static_cast<size_t>(sent);
  }
  // A script without a hold has nothing to give up, so a client that has already closed is not
  // counted here.
  if (!pauseUnlessClosed(script.holdOpen, client, m_stop) && !m_stop && script.holdOpen.count() > 0) ++m_abandoned;
  if (script.reset) resetOnClose(client);
}

ReachabilityResponder::ReachabilityResponder(int status, int unansweredFirst) {
  // With unansweredFirst 2, the first two connections are closed unanswered; the third and all
  // later ones get the status, as the last script repeats.
  std::vector<FaultScript> scripts(static_cast<size_t>(unansweredFirst), FaultScript::closeAtOnce());
  scripts.push_back(FaultScript::answer(statusLine(status) + "Content-Length: 0\r\n\r\n"));
  m_server.setScripts(std::move(scripts));
}

std::string ReachabilityResponder::statusLine(int status) {
  const char* reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 301 ? "Moved Permanently" : "Status";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

}  // namespace testsupport
