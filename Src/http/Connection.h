#pragma once
// The connection a request travels on: a TCP socket, and once secured, the TLS channel that has
// taken it over. Sends, receives and the close have the socket's meanings either way, so the
// reception reads an answer the same way from a plain or a secure connection.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Outcome.h"
#include "platform/Readiness.h"
#include "platform/Socket.h"
#include "platform/TlsChannel.h"

class Connection {
 public:
  // What a request gives up at a stop request: the socket error of a cancelled blocking call.
  static constexpr Outcome kStopped = Outcome::failure(code::kSocketError, platform::kWsaEintr);

  Connection() = default;
  explicit Connection(platform::Socket socket);

  bool valid() const;
  // Hands the socket to a TLS channel and runs its handshake: every later call goes through the
  // channel, established or not (a failed one sends and receives nothing). Once only.
  platform::TlsHandshakeResult secure(const platform::TlsPeer& peer);

  bool sendAll(const char* data, size_t size);
  // Bytes received, 0 when the peer closed, -1 on failure (the last socket error says why: 10060
  // when the socket's receive time-out, or until when it comes first, elapsed; 10004 when the
  // socket's interruption gave the receive up).
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until = std::nullopt);
  // The socket's receive time-out, in ms (0: none).
  uint32_t receiveTimeout() const { return m_receiveTimeoutMs; }
  bool close();

 private:
  platform::Socket m_socket;
  std::optional<platform::TlsChannel> m_channel;
  uint32_t m_receiveTimeoutMs = 0;
};
