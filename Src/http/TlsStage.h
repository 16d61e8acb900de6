#pragma once
// The stage of an https request (http/Connection.h): the TLS channel with the server, over the
// socket of the stages below it (the server's own, or the proxy's tunnel to it). Nothing goes
// through it unless the server proved to be the URL's host: no request is ever sent in clear in
// place of a secure one.
#include <cstddef>
#include <memory>
#include <optional>

#include "http/Connection.h"
#include "platform/TlsChannel.h"

namespace ondravel::http {

class TlsStage : public Connection {
 public:
  TlsStage(std::unique_ptr<Connection> below, platform::TlsPeer peer);

  // The stages below, then the handshake with the server named by the URL: (-10003, the
  // verification result or 0), or (-10002, the socket error) when the transport failed during it,
  // logged. Every later call goes through the channel, established or not (a failed one sends and
  // receives nothing).
  Outcome open() override;
  bool valid() const override { return m_channel.has_value() || m_below->valid(); }
  bool sendAll(const char* data, size_t size) override;
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until) override;
  uint32_t receiveTimeout() const override { return m_channel ? m_receiveTimeoutMs : m_below->receiveTimeout(); }
  bool close() override;
  bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) override;
  // The channel holds the socket: no stage above TLS takes it.
  platform::Socket releaseSocket() override { return {}; }

 private:
  Outcome handshake();

  std::unique_ptr<Connection> m_below;
  platform::TlsPeer m_peer;
  std::optional<platform::TlsChannel> m_channel;
  uint32_t m_receiveTimeoutMs = 0;  // the socket's, which the channel took over
};

}  // namespace ondravel::http
