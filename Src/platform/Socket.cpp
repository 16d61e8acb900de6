#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Readiness.h"

namespace platform {

namespace {

thread_local int32_t t_lastSocketError = 0;
// Replaced together with the number, so a failure recorded without a detail also drops the old
// one.
thread_local std::string t_lastSocketErrorDetail;

// Numbers may repeat in the table, as 10054 does for ECONNRESET and EPIPE; the search goes by
// errno and takes the first match.
struct ErrnoNumber {
  int errnoValue;
  int32_t number;
};

// EAGAIN (== EWOULDBLOCK here) is handled apart: its number depends on the call.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ETIMEDOUT, kWsaEtimedout},
    {ECONNREFUSED, kWsaEconnrefused},
    {EHOSTDOWN, kWsaEhostdown},
    {EHOSTUNREACH, kWsaEhostunreach},
    {ENETUNREACH, kWsaEnetunreach},
    {ENETDOWN, kWsaEnetdown},
    {ECONNRESET, kWsaEconnreset},
    {EPIPE, kWsaEconnreset},
    {ECONNABORTED, kWsaEconnaborted},
    {EINTR, kWsaEintr},
    {EMFILE, kWsaEmfile},
    {EADDRNOTAVAIL, kWsaEaddrnotavail},
    {EADDRINUSE, kWsaEaddrinuse},
    {EACCES, kWsaEacces},
    {EINVAL, kWsaEinval},
    {EINPROGRESS, kWsaEinprogress},
    {EALREADY, kWsaEalready},
    {ENOTSOCK, kWsaEnotsock},
    {EBADF, kWsaEnotsock},
    {EMSGSIZE, kWsaEmsgsize},
    {ENOPROTOOPT, kWsaEnoprotoopt},
    {EPROTONOSUPPORT, kWsaEprotonosupport},
    {EOPNOTSUPP, kWsaEopnotsupp},
    {EAFNOSUPPORT, kWsaEafnosupport},
    {ENETRESET, kWsaEnetreset},
    {ENOBUFS, kWsaEnobufs},
    {ENOMEM, kWsaEnobufs},
    {EISCONN, kWsaEisconn},
    {ENOTCONN, kWsaEnotconn},
    {ESHUTDOWN, kWsaEshutdown},
};

// Records errno as the last socket error and returns false.
bool failWithSocketErrno(bool onReceive = false) {
  setLastSocketErrorFromErrno(errno, onReceive);
  return false;
}

// The system's form of address and port; its length.
socklen_t socketAddress(const IpAddress& address, uint16_t port, sockaddr_storage& peer) {
  if (address.family() == IpAddress::Family::V4) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    std::memcpy(&v4.sin_addr, address.bytes(), sizeof v4.sin_addr);
    return sizeof v4;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(peer);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  std::memcpy(&v6.sin6_addr, address.bytes(), sizeof v6.sin6_addr);
  return sizeof v6;
}

}  // namespace

int32_t getLastSocketError() { return t_lastSocketError; }
std::string getLastSocketErrorDetail() { return t_lastSocketErrorDetail; }

void setLastSocketError(int32_t number, const std::string& detail) {
  t_lastSocketError = number;
  t_lastSocketErrorDetail = detail;
}

int32_t setLastSocketErrorFromErrno(int errnoValue, bool onReceive) {
  const int32_t number = socketErrorFromErrno(errnoValue, onReceive);
  // EINVAL maps to 10022 by right and gets no detail. EFAULT is not in the table, gets 10022 as
  // the fallback, and so has its errno added.
  const bool known = errnoValue == EINVAL || number != kWsaEinval;
  setLastSocketError(number, known ? "" : " (errno " + std::to_string(errnoValue) + ")");
  return number;
}

int32_t socketErrorFromErrno(int errnoValue, bool onReceive) {
  if (errnoValue == EAGAIN || errnoValue == EWOULDBLOCK) return onReceive ? kWsaEtimedout : kWsaEwouldblock;
  for (const ErrnoNumber& entry : kErrnoNumbers) {
    if (entry.errnoValue == errnoValue) return entry.number;
  }
  return kWsaEinval;
}

void socketStartup(uint16_t /*requestedVersion*/) {}

bool parseDottedAddress(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  // Host names and short forms such as "127.1" are refused, and address then keeps its old value.
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

Socket::~Socket() {
  // The result of this close is dropped; a caller that needs it calls close() first.
  if (valid()) ::close(m_fd);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
Socket::Socket(Socket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_receiveTimeoutMs(std::exchange(other.m_receiveTimeoutMs, 0)),
      m_interrupted(std::move(other.m_interrupted)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were merely overwritten. The self-check above
    // keeps a self-assignment from closing the live one.
    if (valid()) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_receiveTimeoutMs = std::exchange(other.m_receiveTimeoutMs, 0);
    m_interrupted = std::move(other.m_interrupted);
  }
  return *this;
}

Socket Socket::openTcp(IpAddress::Family family) {
  const int fd = ::socket(family == IpAddress::Family::V4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) failWithSocketErrno();
  return Socket(fd);
}

// Non-blocking for the time of the connect, so that its wait has a deadline and an interruption.
bool Socket::connect(const IpAddress& address, uint16_t port, uint32_t timeoutMs) {
  sockaddr_storage peer{};
  const socklen_t length = socketAddress(address, port, peer);
  const Deadline deadline = deadlineAfter(timeoutMs);
  if (!setBlocking(false)) return false;
  bool connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), length) == 0;
  // Interrupted by a signal, the connection still goes on in the background.
  if (!connected)
    connected = (errno == EINPROGRESS || errno == EINTR) ? awaitConnection(deadline) : failWithSocketErrno();
  // Sends, receives and the TLS channel expect the blocking mode.
  return setBlocking(true) && connected;
}

bool Socket::setBlocking(bool blocking) {
  const int flags = ::fcntl(m_fd, F_GETFL);
  if (flags < 0) return failWithSocketErrno();
  // Only O_NONBLOCK changes; the other status flags are written back as they were read.
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(m_fd, F_SETFL, wanted) == 0 || failWithSocketErrno();
}

// Waits for a connection in progress; its outcome is the socket's pending error.
bool Socket::awaitConnection(const Deadline& deadline) {
  // The descriptor turns writable when the attempt has failed as well as when it has succeeded, so
  // readiness alone proves nothing.
  const int ready = waitReady(m_fd, POLLOUT, deadline, m_interrupted);
  if (ready == 0 || ready == kInterrupted) {
    // Neither outcome leaves its reason in errno, so the number is set directly.
    setLastSocketError(ready == 0 ? kWsaEtimedout : kWsaEintr);
    return false;
  }
  if (ready < 0) return failWithSocketErrno();
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return failWithSocketErrno();
  if (pending == 0) return true;
  // Passing the pending error through errno gives it the usual translation: ECONNREFUSED becomes
  // 10061.
  errno = pending;
  return failWithSocketErrno();
}

bool Socket::interrupted() const {
  // The empty case is tested first because calling an empty std::function throws.
  if (!m_interrupted || !m_interrupted()) return false;
  setLastSocketError(kWsaEintr);
  return true;
}

bool Socket::setOption(int level, int name, const void* value, unsigned length) {
  return ::setsockopt(m_fd, level, name, value, length) == 0 || failWithSocketErrno();
}

bool Socket::setKeepAlive(bool on) {
  // The system reads this option as an int, so the bool cannot be passed as it is.
  const int value = on ? 1 : 0;
  return setOption(SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

bool Socket::setNoDelay(bool on) {
  const int value = on ? 1 : 0;
  return setOption(IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

bool Socket::setReceiveTimeout(uint32_t milliseconds) {
  timeval value{};
  // 1500 ms becomes 1 s and 500000 microseconds.
  value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  // The stored value changes only once the system has accepted it. receive takes its deadline from
  // the stored value, as its recv calls do not block.
  if (!setOption(SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value)) return false;
  m_receiveTimeoutMs = milliseconds;
  return true;
}

bool Socket::sendAll(const char* data, size_t size) {
  while (size > 0) {
    // May take only part of the data: with 4 of 10 bytes sent, the next round starts at the fifth
    // with 6 left. After a failure the peer may already have some of them.
    const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return failWithSocketErrno();
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// The wait happens in poll, against a deadline fixed at the call: a blocking receive that a
// signal interrupts would start its whole time-out again when retried.
int32_t Socket::receive(char* buffer, size_t size, const Deadline& until) {
  if (interrupted()) return -1;
  // A time-out of 0 leaves until as the only limit, and with neither set the wait has no end of
  // its own.
  const Deadline deadline = earliest(deadlineAfter(m_receiveTimeoutMs), until);
  for (;;) {
    // Tried before any wait, so data already there is returned even when the deadline has passed.
    // If poll reports readiness but nothing can be read, the loop waits again against the same
    // deadline.
    const ssize_t received = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
    if (received >= 0) return static_cast<int32_t>(received);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    const int ready = waitReady(m_fd, POLLIN, deadline, m_interrupted);
    if (ready == kInterrupted) errno = EINTR;  // given up: a blocking call cancelled
    if (ready == 0) errno = EAGAIN;            // the time-out elapsed
    if (ready <= 0) break;
  }
  // Marked as a receive, so EAGAIN from an elapsed wait is recorded as 10060.
  failWithSocketErrno(true);
  return -1;
}

bool Socket::close() {
  // The descriptor is given up before the call, so the destructor cannot close the same number
  // again, even after a failure. On an invalid socket the system refuses -1 and the error is
  // 10038.
  const int fd = std::exchange(m_fd, -1);
  return ::close(fd) == 0 || failWithSocketErrno();
}

}  // namespace platform
