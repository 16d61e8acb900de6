#pragma once
// The connection a request travels on, as a chain of stages (http/TcpStage.h, http/TunnelStage.h,
// http/TlsStage.h): TCP to the server or the proxy, then the tunnel a proxy opens to the server,
// then TLS with the server. Each stage is made over the one below it and opens it first; once
// open, it carries the bytes of the stage above. Sends, receives and the close have the socket's
// meanings at every stage, so the reception reads an answer the same way from any chain. A chain
// may carry several requests, one after the other (http/KeptConnection.h): the reception says
// whether the answer it read left it where the next answer would start.
#include <cstddef>
#include <cstdint>

#include "base/Outcome.h"
#include "platform/Readiness.h"
#include "platform/Socket.h"

class Connection {
 public:
  // What a request gives up at a stop request: the socket error of a cancelled blocking call.
  static constexpr Outcome kStopped = Outcome::failure(code::kSocketError, platform::kWsaEintr);

  Connection() = default;
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the stages below, then this one: success, or the outcome of the first stage that failed,
  // logged by that stage. Once only.
  virtual Outcome open() = 0;
  // Whether a socket was opened under the chain (and not closed): only then is there anything to close.
  virtual bool valid() const = 0;
  virtual bool sendAll(const char* data, size_t size) = 0;
  // Bytes received, 0 when the peer closed, -1 on failure (the last socket error says why: 10060
  // when the socket's receive time-out, or until when it comes first, elapsed; 10004 when the
  // socket's interruption gave the receive up).
  virtual int32_t receive(char* buffer, size_t size, const platform::Deadline& until) = 0;
  // The socket's receive time-out, in ms (0: none).
  virtual uint32_t receiveTimeout() const = 0;
  virtual bool close() = 0;
  // Readies an open chain for another request: the receive time-out of its waits (in ms, 0: none)
  // and the interruption asked during them (none: not interruptible). False, with the last socket
  // error, when the socket refuses the time-out.
  virtual bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) = 0;
  // The socket at the bottom of the chain, handed to a stage above that takes it over (TLS runs
  // its records over the socket itself); no stage below uses it any more.
  virtual platform::Socket releaseSocket() = 0;

  // Whether the answer last read on the chain ended exactly where another would start (its whole
  // entity by its length or its last chunk, nothing after it) and its header let the connection
  // stay open: only then may it carry another request. Set by the reception, false until it says.
  bool reusable() const { return m_reusable; }
  void setReusable(bool reusable) { m_reusable = reusable; }

 private:
  bool m_reusable = false;
};
