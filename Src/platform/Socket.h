#pragma once
// TCP sockets with the Windows socket library's meanings: every failure leaves a Windows socket
// error number (10060 time-out, 10061 refused, 11001 host not found, ...) as the calling thread's
// last socket error. Name resolution goes through the replaceable resolver of Resolver.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/IpAddress.h"
#include "platform/Readiness.h"

namespace platform {

enum SocketErrorNumber : int32_t {
  kWsaEintr = 10004,
  kWsaEacces = 10013,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEalready = 10037,
  kWsaEnotsock = 10038,
  kWsaEmsgsize = 10040,
  kWsaEnoprotoopt = 10042,
  kWsaEprotonosupport = 10043,
  kWsaEopnotsupp = 10045,
  kWsaEafnosupport = 10047,
  kWsaEaddrinuse = 10048,
  kWsaEaddrnotavail = 10049,
  kWsaEnetdown = 10050,
  kWsaEnetunreach = 10051,
  kWsaEnetreset = 10052,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEisconn = 10056,
  kWsaEnotconn = 10057,
  kWsaEshutdown = 10058,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEhostdown = 10064,
  kWsaEhostunreach = 10065,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// The calling thread's last socket error number (0 after a success that clears it).
int32_t getLastSocketError();
// What the number alone does not say: " (errno N)" when a system error had no Windows number
// and became 10022, else empty. For the log line of the failure.
std::string getLastSocketErrorDetail();
void setLastSocketError(int32_t number, const std::string& detail = "");
// errno of a socket call -> Windows number; receiving marks EAGAIN as the receive time-out.
int32_t socketErrorFromErrno(int errnoValue, bool onReceive = false);
// Records that number as the last socket error, with the errno in the detail when it had no
// Windows number of its own; returns the number.
int32_t setLastSocketErrorFromErrno(int errnoValue, bool onReceive = false);

// Starts the socket library in the requested version (2.2 is 0x0202): nothing to start on this
// platform, so it always succeeds.
void socketStartup(uint16_t requestedVersion);
// Strict dotted IPv4 text ("a.b.c.d"); the address in network byte order.
bool parseDottedAddress(const std::string& text, uint32_t& address);

// One TCP socket, closed when the object goes.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // That Internet family (IPv4 unless told), stream type, default protocol; invalid on failure
  // (10047 for IPv6 on a system without it).
  static Socket openTcp(IpAddress::Family family = IpAddress::Family::V4);
  bool valid() const { return m_fd >= 0; }

  // To an address of the socket's family, port in host order. A connection not established
  // within timeoutMs (0: as long as the system's own connect time-out lets it) fails with 10060,
  // one given up at the interruption with 10004; the socket is back in blocking mode either way.
  // A signal that interrupts the wait does not fail it.
  bool connect(const IpAddress& address, uint16_t port, uint32_t timeoutMs = 0);
  // An IPv4 address in network byte order.
  bool connect(uint32_t address, uint16_t port, uint32_t timeoutMs = 0) {
    return connect(IpAddress::v4(address), port, timeoutMs);
  }
  bool setKeepAlive(bool on);
  bool setNoDelay(bool on);
  // 0 means no time-out. Each receive then waits at most this long in all.
  bool setReceiveTimeout(uint32_t milliseconds);
  uint32_t receiveTimeout() const { return m_receiveTimeoutMs; }
  // Asked before every receive and between the slices of every wait of the connect and of the
  // receives (here and in a TLS channel that takes the socket over): once it says true, they fail
  // with 10004 (a blocking call cancelled). None by default.
  void setInterruption(Interruption interrupted) { m_interrupted = std::move(interrupted); }
  // Sends every byte (never raises SIGPIPE); a signal during the send does not fail it.
  bool sendAll(const char* data, size_t size);
  // Bytes received, 0 when the peer closed, -1 on failure (10060 when the time-out elapsed, or
  // until when it comes first). Signals delivered to the thread (a host's Ctrl-C handler, SIGCHLD,
  // a profiler's SIGPROF) neither fail the receive nor restart its time-out, which runs from the call.
  int32_t receive(char* buffer, size_t size, const Deadline& until = std::nullopt);
  // Closes now; false (with the last error) when the system refuses.
  bool close();

 private:
  friend class TlsChannel;  // runs its records over the descriptor, within the same time-out
  explicit Socket(int fd) : m_fd(fd) {}
  bool setOption(int level, int name, const void* value, unsigned length);
  bool setBlocking(bool blocking);
  bool awaitConnection(const Deadline& deadline);
  // Whether the interruption says to give up; 10004 is then the last socket error.
  bool interrupted() const;
  int m_fd = -1;
  uint32_t m_receiveTimeoutMs = 0;
  Interruption m_interrupted;
};

}  // namespace platform
