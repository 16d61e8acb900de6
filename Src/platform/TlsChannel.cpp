#include "platform/TlsChannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/Readiness.h"

namespace platform {

namespace {

// The records travel through a BIO of our own rather than OpenSSL's socket BIO: sends carry
// MSG_NOSIGNAL (a reset peer must not raise SIGPIPE in the host), and neither direction blocks,
// so that every wait happens in waitReady against the caller's deadline.
struct Transport {
  int fd = -1;
  int failedErrno = 0;  // errno of the last failed send or receive, 0 when none failed
  bool peerClosed = false;
};

bool retryable(int errnoValue) { return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK || errnoValue == EINTR; }

int transportWrite(BIO* bio, const char* data, size_t size, size_t* written) {
  Transport* transport = static_cast<Transport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t sent = ::send(transport->fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) {
    *written = static_cast<size_t>(sent);
    return 1;
  }
  if (retryable(errno))
    BIO_set_retry_write(bio);
  else
    transport->failedErrno = errno;
  return 0;
}

int transportRead(BIO* bio, char* data, size_t size, size_t* received) {
  Transport* transport = static_cast<Transport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t got = ::recv(transport->fd, data, size, MSG_DONTWAIT);
  if (got > 0) {
    *received = static_cast<size_t>(got);
    return 1;
  }
  if (got == 0)
    transport->peerClosed = true;
  else if (retryable(errno))
    BIO_set_retry_read(bio);
  else
    transport->failedErrno = errno;
  return 0;
}

long transportControl(BIO* bio, int command, long /*number*/, void* /*pointer*/) {
  if (command == BIO_CTRL_FLUSH) return 1;  // nothing is buffered here
  if (command == BIO_CTRL_EOF) return static_cast<Transport*>(BIO_get_data(bio))->peerClosed ? 1 : 0;
  return 0;
}

// One method table for the process, made on first use (thread-safe) and kept until exit.
const BIO_METHOD* transportMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ondravel socket");
    if (made != nullptr) {
      BIO_meth_set_write_ex(made, transportWrite);
      BIO_meth_set_read_ex(made, transportRead);
      BIO_meth_set_ctrl(made, transportControl);
    }
    return made;
  }();
  return method;
}

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct ConnectionFree {
  void operator()(SSL* connection) const { SSL_free(connection); }
};

// OpenSSL's reason for the failure at the top of the thread's error queue, then an empty queue.
std::string takeOpensslReason(const char* otherwise) {
  const unsigned long error = ERR_peek_last_error();
  const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : otherwise;
}

bool isAddress(const std::string& host) {
  unsigned char parsed[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), parsed) == 1 || ::inet_pton(AF_INET6, host.c_str(), parsed) == 1;
}

// Why a call of the channel did not complete: a socket cause (socketError) or a TLS one (0).
struct Fault {
  int32_t socketError = 0;
  std::string detail;
};

// Records the errno as the last socket error.
Fault socketFault(int errnoValue, bool onReceive) {
  Fault fault;
  fault.socketError = setLastSocketErrorFromErrno(errnoValue, onReceive);
  fault.detail = "socket error " + std::to_string(fault.socketError) + getLastSocketErrorDetail();
  return fault;
}

enum class Step { kDone, kPeerEnded, kFailed };

}  // namespace

struct TlsChannel::Impl {
  Impl(Socket&& taken, int fd, uint32_t receiveTimeoutMs) : socket(std::move(taken)), timeoutMs(receiveTimeoutMs) {
    transport.fd = fd;
  }

  bool prepare(const TlsPeer& peer, std::string& detail);
  bool trust(const std::string& caFile, std::string& detail);
  bool expect(const std::string& host);
  template <typename Call>
  Step drive(Call call, const Deadline& deadline, bool onReceive, Fault& fault, const Interruption& interrupted = {});
  Fault faultOf(bool onReceive);

  Socket socket;
  uint32_t timeoutMs;
  Transport transport;
  std::unique_ptr<SSL_CTX, ContextFree> context;
  std::unique_ptr<SSL, ConnectionFree> connection;
  bool established = false;
  // After a fatal error OpenSSL forbids a close_notify; a send cut by a time-out cannot go on.
  bool broken = false;
};

bool TlsChannel::Impl::trust(const std::string& caFile, std::string& detail) {
  if (caFile.empty()) {
    if (SSL_CTX_set_default_verify_paths(context.get()) == 1) return true;
    detail = "the system's certificate store could not be read (" + takeOpensslReason("unknown") + ")";
    return false;
  }
  if (SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) == 1) return true;
  detail = "the CA file could not be read (" + takeOpensslReason("unknown") + ")";
  return false;
}

bool TlsChannel::Impl::expect(const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(connection.get());
  if (isAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(connection.get(), host.c_str()) == 1 &&
         SSL_set_tlsext_host_name(connection.get(), host.c_str()) == 1;
}

bool TlsChannel::Impl::prepare(const TlsPeer& peer, std::string& detail) {
  const BIO_METHOD* method = transportMethod();
  // An empty name would clear OpenSSL's list of expected names: nothing would be checked.
  if (peer.host.empty() || method == nullptr) {
    detail = peer.host.empty() ? "no host to verify" : "no transport for the records";
    return false;
  }
  context.reset(SSL_CTX_new(TLS_client_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
    detail = takeOpensslReason("the TLS context could not be made");
    return false;
  }
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
  if (!trust(peer.caFile, detail)) return false;
  connection.reset(SSL_new(context.get()));
  BIO* bio = connection ? BIO_new(method) : nullptr;
  if (bio == nullptr) {
    detail = takeOpensslReason("the TLS connection could not be made");
    return false;
  }
  BIO_set_data(bio, &transport);
  BIO_set_init(bio, 1);
  SSL_set_bio(connection.get(), bio, bio);
  if (expect(peer.host)) return true;
  detail = "the host cannot be verified (" + takeOpensslReason("unknown") + ")";
  return false;
}

Fault TlsChannel::Impl::faultOf(bool onReceive) {
  if (transport.failedErrno == 0) {
    return Fault{0, takeOpensslReason(transport.peerClosed ? "the peer closed the connection" : "TLS failure")};
  }
  ERR_clear_error();
  return socketFault(transport.failedErrno, onReceive);
}

// Runs one OpenSSL call until it completes, waiting for the socket as the call asks, until the
// deadline. kPeerEnded: the peer ended the channel (close_notify).
template <typename Call>
Step TlsChannel::Impl::drive(Call call, const Deadline& deadline, bool onReceive, Fault& fault,
                             const Interruption& interrupted) {
  for (;;) {
    ERR_clear_error();
    transport.failedErrno = 0;
    const int result = call();
    if (result > 0) return Step::kDone;
    const int error = SSL_get_error(connection.get(), result);
    if (error == SSL_ERROR_ZERO_RETURN) return Step::kPeerEnded;
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      broken = true;
      fault = faultOf(onReceive);
      return Step::kFailed;
    }
    const int ready = waitReady(transport.fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, interrupted);
    if (ready <= 0) {
      // EAGAIN here: the time-out elapsed; EINTR: the wait was given up.
      fault = socketFault(ready == 0 ? EAGAIN : ready == kInterrupted ? EINTR : errno, true);
      return Step::kFailed;
    }
  }
}

TlsChannel::TlsChannel(Socket socket) {
  const int fd = socket.m_fd;
  const uint32_t timeoutMs = socket.m_receiveTimeoutMs;
  m_impl = std::make_unique<Impl>(std::move(socket), fd, timeoutMs);
}

TlsChannel::~TlsChannel() = default;
TlsChannel::TlsChannel(TlsChannel&& other) noexcept = default;
TlsChannel& TlsChannel::operator=(TlsChannel&& other) noexcept = default;

bool TlsChannel::established() const { return m_impl && m_impl->established && !m_impl->broken; }

bool TlsChannel::renew(uint32_t receiveTimeoutMs, Interruption interrupted) {
  if (!m_impl) {
    setLastSocketError(kWsaEnotsock);
    return false;
  }
  m_impl->socket.setInterruption(std::move(interrupted));
  if (!m_impl->socket.setReceiveTimeout(receiveTimeoutMs)) return false;
  m_impl->timeoutMs = receiveTimeoutMs;
  return true;
}

TlsChannel::Impl* TlsChannel::usable() {
  if (established()) return m_impl.get();
  setLastSocketError(m_impl ? kWsaEnotconn : kWsaEnotsock);
  return nullptr;
}

TlsHandshakeResult TlsChannel::handshake(const TlsPeer& peer) {
  using Outcome = TlsHandshakeResult::Outcome;
  TlsHandshakeResult result;
  // Once only, and never on a closed socket, whose descriptor number may belong to another file by now.
  if (!m_impl || m_impl->connection || !m_impl->socket.valid()) {
    result.detail = "the handshake has already run, or the channel is closed";
    return result;
  }
  if (!m_impl->prepare(peer, result.detail)) return result;
  Fault fault;
  SSL* connection = m_impl->connection.get();
  const Step step = m_impl->drive([connection] { return SSL_connect(connection); }, deadlineAfter(m_impl->timeoutMs),
                                  true, fault, m_impl->socket.m_interrupted);
  if (step == Step::kDone) {
    m_impl->established = true;
    result.outcome = Outcome::kEstablished;
    return result;
  }
  m_impl->broken = true;
  const long verified = SSL_get_verify_result(connection);
  if (fault.socketError != 0) {
    result.outcome = Outcome::kTransportFailed;
    result.socketError = fault.socketError;
    result.detail = fault.detail;
  } else if (verified != X509_V_OK) {
    result.outcome = Outcome::kCertificateRefused;
    result.verifyResult = static_cast<int32_t>(verified);
    result.detail = X509_verify_cert_error_string(verified);
  } else {
    result.detail = step == Step::kPeerEnded ? "the peer ended the channel" : fault.detail;
  }
  return result;
}

bool TlsChannel::sendAll(const char* data, size_t size) {
  Impl* impl = usable();
  if (impl == nullptr) return false;
  if (size == 0) return true;
  SSL* connection = impl->connection.get();
  size_t written = 0;
  Fault fault;
  // SSL_write_ex completes the whole buffer (no partial-write mode), retried with the same arguments.
  const Step step = impl->drive([&] { return SSL_write_ex(connection, data, size, &written); },
                                deadlineAfter(impl->timeoutMs), false, fault);
  if (step == Step::kDone) return true;
  impl->broken = true;  // part of a record may have gone
  if (fault.socketError == 0) setLastSocketError(kWsaEconnreset, " (TLS: " + fault.detail + ")");
  return false;
}

int32_t TlsChannel::receive(char* buffer, size_t size, const Deadline& until) {
  Impl* impl = usable();
  if (impl == nullptr || impl->socket.interrupted()) return -1;
  SSL* connection = impl->connection.get();
  const size_t wanted = std::min<size_t>(size, INT32_MAX);
  size_t received = 0;
  Fault fault;
  const Step step =
      impl->drive([&] { return SSL_read_ex(connection, buffer, wanted, &received); },
                  earliest(deadlineAfter(impl->timeoutMs), until), true, fault, impl->socket.m_interrupted);
  if (step == Step::kDone) return static_cast<int32_t>(received);
  if (step == Step::kPeerEnded) return 0;
  if (fault.socketError == 0) setLastSocketError(kWsaEconnreset, " (TLS: " + fault.detail + ")");
  return -1;
}

bool TlsChannel::close() {
  if (!m_impl) {
    setLastSocketError(kWsaEnotsock);
    return false;
  }
  if (established()) {
    SSL* connection = m_impl->connection.get();
    Fault ignored;  // the channel ends here whether or not the peer hears of it
    // 0 only says that the peer's close_notify has not come, which is not awaited.
    m_impl->drive([connection] { return SSL_shutdown(connection) >= 0 ? 1 : -1; }, deadlineAfter(m_impl->timeoutMs),
                  false, ignored);
  }
  m_impl->established = false;
  return m_impl->socket.close();
}

}  // namespace platform
