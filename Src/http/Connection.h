#pragma once
// The connection a request travels on: a TCP socket, and once secured, the TLS channel that has
// taken it over. Sends, receives and the close have the socket's meanings either way, so the
// reception reads an answer the same way from a plain or a secure connection.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Socket.h"
#include "platform/TlsChannel.h"

class Connection {
 public:
  Connection() = default;
  explicit Connection(platform::Socket socket);

  bool valid() const;
  // Hands the socket to a TLS channel and runs its handshake: every later call goes through the
  // channel, established or not (a failed one sends and receives nothing). Once only.
  platform::TlsHandshakeResult secure(const platform::TlsPeer& peer);

  bool sendAll(const char* data, size_t size);
  // Bytes received, 0 when the peer closed, -1 on failure (the last socket error says why).
  int32_t receive(char* buffer, size_t size);
  bool close();

 private:
  platform::Socket m_socket;
  std::optional<platform::TlsChannel> m_channel;
};
