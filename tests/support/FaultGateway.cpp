#include "support/FaultGateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/Loopback.h"

namespace testsupport {

namespace {

constexpr auto kSlice = std::chrono::milliseconds(10);
constexpr auto kRequestLimit = std::chrono::milliseconds(2000);
constexpr auto kConnectionLimit = std::chrono::seconds(60);
constexpr auto kWishLimit = std::chrono::seconds(5);
constexpr size_t kRequestMaxBytes = 64 * 1024;
constexpr size_t kChunk = 16 * 1024;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool readable(int fd, std::chrono::milliseconds wait) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

bool sendAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

// A socket that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The request head, up to its blank line, within a bound.
std::string readRequestHead(int client) {
  std::string head;
  const auto deadline = std::chrono::steady_clock::now() + kRequestLimit;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kRequestMaxBytes &&
         std::chrono::steady_clock::now() < deadline) {
    if (!readable(client, kSlice)) continue;
    char chunk[4096];
    const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    head.append(chunk, static_cast<size_t>(n));
  }
  return head;
}

// Waits, in slices, unless the gateway stops or the client closes; false then.
bool pause(std::chrono::milliseconds duration, int client, const std::atomic<bool>& stop) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (stop) return false;
    if (readable(client, kSlice)) {
      char discard[4096];
      if (::recv(client, discard, sizeof discard, 0) <= 0) return false;
    }
  }
  return !stop;
}

}  // namespace

FaultGateway::FaultGateway(uint16_t upstreamPort) : m_upstreamPort(upstreamPort) {
  if (!openListener()) throw std::runtime_error("FaultGateway: cannot listen on 127.0.0.1");
  m_thread = std::thread([this] { serve(); });
}

FaultGateway::~FaultGateway() {
  m_stop = true;
  m_thread.join();
  if (m_listener >= 0) ::close(m_listener);
}

std::string FaultGateway::url(const std::string& basePath) const {
  return "http://" + loopbackAddress(m_port) + basePath;
}

void FaultGateway::addFault(GatewayFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back(std::move(fault));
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
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(wanted ? "FaultGateway: cannot listen again on its port"
                                      : "FaultGateway: still listening");
    std::this_thread::sleep_for(kSlice);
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
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(m_port);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  m_listener = fd;
  if (m_port == 0) m_port = ntohs(address.sin_port);
  m_listening = true;
  return true;
}

void FaultGateway::followListeningWish() {
  if (m_wantListening && m_listener < 0) {
    openListener();
  } else if (!m_wantListening && m_listener >= 0) {
    ::close(m_listener);
    m_listener = -1;
    m_listening = false;
  }
}

void FaultGateway::serve() {
  while (!m_stop) {
    followListeningWish();
    if (m_listener < 0 || !readable(m_listener, std::chrono::milliseconds(20))) {
      if (m_listener < 0) std::this_thread::sleep_for(kSlice);
      continue;
    }
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) handle(client);
  }
}

std::optional<GatewayFault> FaultGateway::takeFault(const std::string& requestLine) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requestLines.push_back(requestLine);
  for (GatewayFault& fault : m_faults) {
    if (fault.times > 0 && requestLine.find(fault.match) != std::string::npos) {
      --fault.times;
      return fault;
    }
  }
  return std::nullopt;
}

void FaultGateway::handle(int clientFd) {
  Fd client(clientFd);
  const std::string head = readRequestHead(client.fd);
  if (head.empty()) return;
  const std::optional<GatewayFault> fault = takeFault(head.substr(0, head.find("\r\n")));
  const bool cutsOrStalls = fault && fault->kind != GatewayFault::Kind::StopListening;
  if (fault && fault->kind == GatewayFault::Kind::StopListening) {
    // This connection is already accepted and is answered; the next one is refused.
    m_wantListening = false;
    followListeningWish();
  }

  Fd upstream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(m_upstreamPort);
  if (upstream.fd < 0 || ::connect(upstream.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !sendAll(upstream.fd, head.data(), head.size()))
    return;

  size_t relayed = 0;
  bool faultApplied = !cutsOrStalls;
  const auto deadline = std::chrono::steady_clock::now() + kConnectionLimit;
  while (!m_stop && std::chrono::steady_clock::now() < deadline) {
    if (!faultApplied && relayed >= fault->bytes) {
      if (fault->kind == GatewayFault::Kind::Stall) ++m_stallsBegun;
      if (fault->kind == GatewayFault::Kind::Cut || !pause(fault->stall, client.fd, m_stop)) return;
      faultApplied = true;
    }
    pollfd entries[2] = {{client.fd, POLLIN, 0}, {upstream.fd, POLLIN, 0}};
    if (::poll(entries, 2, static_cast<int>(kSlice.count())) <= 0) continue;
    char chunk[kChunk];
    if (entries[0].revents) {
      // The client closes once it has the whole answer (or gives up).
      const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
      if (n <= 0 || !sendAll(upstream.fd, chunk, static_cast<size_t>(n))) return;
    }
    if (entries[1].revents) {
      const size_t wanted = faultApplied ? sizeof chunk : std::min(sizeof chunk, fault->bytes - relayed);
      const ssize_t n = ::recv(upstream.fd, chunk, wanted, 0);
      if (n <= 0 || !sendAll(client.fd, chunk, static_cast<size_t>(n))) return;
      relayed += static_cast<size_t>(n);
    }
  }
}

}  // namespace testsupport
