/*
 * Relays loopback connections to an upstream port, one at a time on a single serving thread, and
 * disturbs the answers to requests that match a queued fault. serve accepts a connection, handle
 * pumps bytes both ways, beginRequest picks the fault for each new request head, and applyFault
 * carries it out once enough of the answer has passed. Test threads reach the serving thread
 * through atomics and, for the fault list and the request log, a mutex. Once the constructor has
 * opened the listening socket, the serving thread alone opens and closes it, so stopListening and
 * listen set a wish and wait for it.
 */
#include "support/FaultGateway.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

#include "support/ClientIo.h"
#include "support/Loopback.h"

namespace testsupport {

namespace {

// Bounds one relayed connection; since connections are served in turn, it also bounds how long one
// client can keep the next waiting.
constexpr auto kConnectionLimit = std::chrono::seconds(60);
constexpr auto kWishLimit = std::chrono::seconds(5);
constexpr size_t kChunk = 16 * 1024;

// The kernel may take only part of a buffer, so this loops until all is sent. MSG_NOSIGNAL turns a
// write to a closed peer into an error return; otherwise SIGPIPE would end the test program.
bool sendAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

FaultGateway::FaultGateway(uint16_t upstreamPort) : m_upstreamPort(upstreamPort) {
  if (!openListener()) throw std::runtime_error("FaultGateway: cannot listen on 127.0.0.1");
  // Started last: the port is already known and the socket open, so url() is usable as soon as the
  // constructor returns.
  m_thread = std::thread([this] { serve(); });
}

FaultGateway::~FaultGateway() {
  m_stop = true;
  m_thread.join();
}

std::string FaultGateway::url(const std::string& basePath) const {
  return "http://" + loopbackAddress(m_port) + basePath;
}

void FaultGateway::addFault(GatewayFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back(std::move(fault));
}

void FaultGateway::clearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
}

void FaultGateway::stopListening() {
  m_wantListening = false;
  waitForListening(false);
}

void FaultGateway::listen() {
  m_wantListening = true;
  waitForListening(true);
}

void FaultGateway::waitForListening(bool wanted) const {
  const auto deadline = std::chrono::steady_clock::now() + kWishLimit;
  while (m_listening != wanted) {
    // The serving thread looks at the wish between connections, so a connection still being
    // relayed delays the change and can use up this limit.
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(wanted ? "FaultGateway: cannot listen again on its port"
                                      : "FaultGateway: still listening");
    std::this_thread::sleep_for(kServerSlice);
  }
}

std::vector<std::string> FaultGateway::requestLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requestLines;
}

size_t FaultGateway::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<size_t>(std::count_if(m_requestLines.begin(), m_requestLines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// The first time on port 0 (the kernel's choice), later on the same port again.
bool FaultGateway::openListener() {
  // m_port is 0 only until the first success. A failure changes no member, so followListeningWish
  // simply tries again on the next pass of serve.
  LoopbackListener listener = tryListenOnLoopback(m_port, 16);
  if (!listener.socket.valid()) return false;
  m_listener = std::move(listener.socket);
  m_port = listener.port;
  m_listening = true;
  return true;
}

void FaultGateway::followListeningWish() {
  if (m_wantListening && !m_listener.valid()) {
    openListener();
  } else if (!m_wantListening && m_listener.valid()) {
    // Closed before the flag is cleared, so that stopListening returns only when the port no
    // longer accepts.
    m_listener.reset();
    m_listening = false;
  }
}

void FaultGateway::serve() {
  while (!m_stop) {
    followListeningWish();
    // The short wait keeps the stop flag and the listening wish noticed while no client comes.
    // Without a socket there is nothing to poll, and the sleep below prevents a busy loop.
    if (!m_listener.valid() || !readable(m_listener.get(), std::chrono::milliseconds(20))) {
      if (!m_listener.valid()) std::this_thread::sleep_for(kServerSlice);
      continue;
    }
    const OwnedFd client = acceptConnection(m_listener);
    if (client.valid()) handle(client.get());
  }
}

bool FaultGateway::stall(std::chrono::milliseconds duration, int client) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // Paused in slices so that a release is noticed midway. The release flag is never cleared, so
  // stalls that begin after it return true at once.
  while (!m_stallsReleased && std::chrono::steady_clock::now() < end) {
    if (!pauseUnlessClosed(kServerSlice, client, m_stop)) {
      // A false pause means a client's close or the gateway's stop; only the first counts as
      // abandoned.
      if (!m_stop) ++m_stallsAbandoned;
      return false;
    }
  }
  return true;
}

std::optional<GatewayFault> FaultGateway::takeFault(const std::string& requestLine) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Logged before any matching, so requests answered by a fault are counted too.
  m_requestLines.push_back(requestLine);
  for (GatewayFault& fault : m_faults) {
    // List order decides. With two matching faults of times 1 and 2, the first request takes the
    // first fault, the next two take the second, and the fourth passes unchanged.
    if (fault.times > 0 && requestLine.find(fault.match) != std::string::npos) {
      --fault.times;
      // Returned as a copy, so clearFaults cannot disturb an answer already under way.
      return fault;
    }
  }
  return std::nullopt;
}

bool FaultGateway::beginRequest(const std::string& head, int client, int upstream, Answer& answer) {
  // The server stopped listening after the last answer: it is gone for this connection too.
  if (answer.fault && answer.fault->kind == GatewayFault::Kind::StopListening) return false;
  // A fresh Answer restarts relayed at 0, so a fault's byte offset counts from this request's
  // answer and not from the start of the connection.
  answer = Answer{takeFault(head.substr(0, head.find("\r\n"))), 0, true};
  if (answer.fault && answer.fault->kind == GatewayFault::Kind::Answer) {
    sendAll(client, answer.fault->answer.data(), answer.fault->answer.size());
    return false;
  }
  // False only when a fault is set and still has to act; applyFault and handle dereference
  // answer.fault on the strength of this.
  answer.faultApplied = !answer.fault || answer.fault->kind == GatewayFault::Kind::StopListening;
  if (answer.fault && answer.fault->kind == GatewayFault::Kind::StopListening) {
    // This request is already accepted and is answered; the next connection is refused.
    m_wantListening = false;
    // Called directly, since this is the serving thread: the port is closed before the request
    // goes upstream, hence before the client can see the answer.
    followListeningWish();
  }
  return sendAll(upstream, head.data(), head.size());
}

bool FaultGateway::applyFault(int client, Answer& answer) {
  // With bytes 0 the fault acts before any of the answer is relayed.
  if (answer.faultApplied || answer.relayed < answer.fault->bytes) return true;
  answer.faultApplied = true;
  switch (answer.fault->kind) {
    case GatewayFault::Kind::Stall: ++m_stallsBegun; return stall(answer.fault->stall, client);
    case GatewayFault::Kind::Reset: resetOnClose(client); return false;
    case GatewayFault::Kind::Cut:
    case GatewayFault::Kind::StopListening:
    case GatewayFault::Kind::Answer: break;
  }
  return false;
}

void FaultGateway::handle(int client) {
  const std::string first = readRequestHead(client, m_stop);
  if (first.empty()) return;
  const OwnedFd upstream = connectToLoopback(m_upstreamPort);
  Answer answer;
  if (!upstream.valid() || !beginRequest(first, client, upstream.get(), answer)) return;
  std::string head;  // the next request's head as it comes
  const auto deadline = std::chrono::steady_clock::now() + kConnectionLimit;
  while (!m_stop && std::chrono::steady_clock::now() < deadline) {
    // Checked before each poll, so the fault acts as soon as its offset is reached, without
    // waiting for more upstream data.
    if (!applyFault(client, answer)) return;
    pollfd entries[2] = {{client, POLLIN, 0}, {upstream.get(), POLLIN, 0}};
    if (::poll(entries, 2, static_cast<int>(kServerSlice.count())) <= 0) continue;
    char chunk[kChunk];
    if (entries[0].revents) {
      // The client closes once it has the whole answer (or gives up), or sends its next request.
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      // A head may arrive in several pieces; it is kept back until its blank line is there,
      // because the fault must be chosen before the upstream sees the request.
      head.append(chunk, static_cast<size_t>(n));
      if (head.find("\r\n\r\n") != std::string::npos) {
        if (!beginRequest(head, client, upstream.get(), answer)) return;
        head.clear();
      }
    }
    if (entries[1].revents) {
      // Capped so that the relay halts exactly at the fault's offset: with bytes 20000 and 16384
      // already relayed, at most 3616 are read.
      const size_t wanted =
          answer.faultApplied ? sizeof chunk : std::min(sizeof chunk, answer.fault->bytes - answer.relayed);
      const ssize_t n = ::recv(upstream.get(), chunk, wanted, 0);
      if (n <= 0 || !sendAll(client, chunk, static_cast<size_t>(n))) return;
      answer.relayed += static_cast<size_t>(n);
    }
  }
}

}  // namespace testsupport
