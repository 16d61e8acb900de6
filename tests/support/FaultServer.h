#pragma once
// A loopback TCP server of our own that answers each connection with a script: the bytes of an
// answer in pieces, with delays, then a close or a silent wait. It covers what a real server
// does not do (split status lines, wrong lengths, early close, slow peers) and records what each
// client sent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace testsupport {

struct FaultStep {
  std::chrono::milliseconds delayBefore{0};
  std::string bytes;
};

struct FaultScript {
  std::vector<FaultStep> steps;
  // After the last step: keep the connection open, silent, this long (until the client closes).
  std::chrono::milliseconds holdOpen{0};
  // Read the request (up to its blank line) before answering.
  bool readRequest = true;
  // End the connection with a reset (RST) instead of a close, after the hold.
  bool reset = false;

  // The whole answer in one send.
  static FaultScript answer(const std::string& bytes);
  // The answer cut at the given offsets, a pause before each further piece.
  static FaultScript pieces(const std::string& bytes, const std::vector<size_t>& cuts,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(50));
  // The answer in pieces of pieceSize bytes (the last one shorter), a pause before each further
  // piece: a slow peer whose every receive comes in time.
  static FaultScript slow(const std::string& bytes, size_t pieceSize, std::chrono::milliseconds pause);
  // Accepts and closes at once, answering nothing.
  static FaultScript closeAtOnce();
  // Reads nothing and says nothing, the connection kept open this long.
  static FaultScript silent(std::chrono::milliseconds hold);
  // The whole answer at once, without reading the request first (so that no close races what the
  // client sends), then the connection kept open this long.
  static FaultScript unreadAnswer(const std::string& bytes, std::chrono::milliseconds hold);
  // "HTTP/1.1 <status>\r\nContent-Length: n\r\n\r\n<entity>" with n = the entity's size.
  static std::string httpAnswer(const std::string& status, const std::string& entity,
                                const std::string& extraHeaders = "");
  // "HTTP/1.1 200 OK" with "Transfer-Encoding: chunked": the entity in chunks of chunkSize bytes
  // (the last one shorter), then the last chunk without trailer.
  static std::string chunkedAnswer(const std::string& entity, size_t chunkSize);
};

class FaultServer {
 public:
  // Binds 127.0.0.1 on a free port and serves connections one after the other.
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  uint16_t port() const { return m_listener.port; }
  std::string address() const;  // "127.0.0.1:port"

  // Connections use the scripts in order; the last one is used again for every later one.
  void setScripts(std::vector<FaultScript> scripts);
  void setScript(FaultScript script) { setScripts({std::move(script)}); }

  // What each connection sent before its answer, in order.
  std::vector<std::string> requests() const;
  // When each connection's request had been read (or the connection accepted, for a script that
  // reads none), in order: the server's own times.
  std::vector<std::chrono::steady_clock::time_point> requestTimes() const;
  // How many connections the client closed while their script still paused: it gave them up.
  size_t abandonedCount() const { return m_abandoned.load(); }
  size_t connectionCount() const;
  // Answer bytes sent so far, over every connection.
  size_t bytesSent() const { return m_bytesSent.load(); }

 private:
  void serve();
  void handle(int client, const FaultScript& script);

  LoopbackListener m_listener;
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_bytesSent{0};
  std::atomic<size_t> m_abandoned{0};
  mutable std::mutex m_mutex;
  std::vector<FaultScript> m_scripts;
  std::vector<std::string> m_requests;
  std::vector<std::chrono::steady_clock::time_point> m_requestTimes;
  size_t m_connections = 0;
  std::thread m_thread;
};

// Answers "GET /" with a fixed status (200 by default), optionally failing the first
// connections by closing them unanswered; counts the requests.
class ReachabilityResponder {
 public:
  explicit ReachabilityResponder(int status = 200, int unansweredFirst = 0);
  uint16_t port() const { return m_server.port(); }
  std::string address() const { return m_server.address(); }
  size_t requestCount() const { return m_server.connectionCount(); }
  std::vector<std::string> requests() const { return m_server.requests(); }
  static std::string statusLine(int status);

 private:
  FaultServer m_server;
};

}  // namespace testsupport
