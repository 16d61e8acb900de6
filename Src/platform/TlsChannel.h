#pragma once
// A TLS client (1.2 or later, OpenSSL) over a connected TCP socket, with the socket's meanings:
// send, receive and close fail with a Windows socket error number as the calling thread's last
// socket error, and the socket's receive time-out bounds each wait. The certificate chain is
// always verified, and so is the peer's name or address; nothing ever falls back to plain text or
// to an unverified channel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Socket.h"

namespace platform {

// Who the peer must prove to be.
struct TlsPeer {
  // The host of the URL: a name (verified against the certificate and sent as SNI) or a dotted
  // address (verified against the certificate's IP entries; no SNI, which carries names only).
  std::string host;
  // A PEM bundle of trusted certificates that replaces the system's store; empty: the system's
  // store (OpenSSL's default paths).
  std::string caFile;
};

struct TlsHandshakeResult {
  enum class Outcome {
    kEstablished,
    // The certificate was refused: verifyResult says why.
    kCertificateRefused,
    // No TLS 1.2 or later agreed, a peer that does not speak TLS, an alert, a close during the
    // handshake, a CA file that cannot be read: verifyResult is 0.
    kHandshakeFailed,
    // The socket failed or the time-out elapsed: socketError says how (also the last socket error).
    kTransportFailed,
  };
  Outcome outcome = Outcome::kHandshakeFailed;
  // OpenSSL's certificate verification result (X509_V_ERR: 10 expired, 18 self-signed, 19 or 20
  // untrusted, 62 host name mismatch, 64 address mismatch); 0 unless the certificate was refused.
  int32_t verifyResult = 0;
  // The Windows socket error number of a transport failure (10060 time-out, 10054 reset), else 0.
  int32_t socketError = 0;
  // What went wrong in words, for a log line (OpenSSL's reason text or the errno detail).
  std::string detail;

  bool established() const { return outcome == Outcome::kEstablished; }
};

class TlsChannel {
 public:
  // Takes over a connected socket, whose receive time-out (set before) bounds every wait: the
  // whole handshake, each receive, each send and the close; its interruption ends the waits of
  // the handshake and of the receives (10004). Nothing is sent yet.
  explicit TlsChannel(Socket socket);
  ~TlsChannel();
  TlsChannel(TlsChannel&& other) noexcept;
  TlsChannel& operator=(TlsChannel&& other) noexcept;
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Runs the handshake once (a second call, or a call after close, fails at once and changes
  // nothing). On any failure the channel stays unusable (send and receive fail with 10057);
  // only close remains.
  TlsHandshakeResult handshake(const TlsPeer& peer);
  bool established() const;
  // Readies the channel for another request on it: the socket's receive time-out that bounds every
  // later wait, and the interruption asked during them (none: not interruptible). False with the
  // last socket error when the socket refuses the time-out.
  bool renew(uint32_t receiveTimeoutMs, Interruption interrupted);

  // Sends every byte, encrypted; false with the last socket error (10060 when the peer takes
  // nothing within the time-out).
  bool sendAll(const char* data, size_t size);
  // Bytes received, 0 when the peer closed the channel cleanly (its close_notify), -1 on failure
  // (10060 when the time-out elapsed, or until when it comes first). A peer that closes the
  // connection without ending the channel fails with 10054: a cut answer is never taken for a
  // complete one. Signals neither fail the receive nor restart its time-out, which runs from the call.
  int32_t receive(char* buffer, size_t size, const Deadline& until = std::nullopt);
  // Ends the channel (close_notify, not waiting for the peer's) when it was established, then
  // closes the socket; false with the last socket error when the socket's close fails.
  bool close();

 private:
  struct Impl;
  // The state when records may flow, else null with the last socket error (10057; 10038 once moved from).
  Impl* usable();
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
