#pragma once
// The stage of a secure request through a proxy (http/Connection.h): the proxy, reached by the
// stage below, asked with a CONNECT request for a tunnel to the server; once the proxy accepts,
// the bytes go through it unread. The proxy's answer is read like a server's header: its status
// alone decides.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "http/Connection.h"

namespace ondravel::http {

class TunnelStage : public Connection {
 public:
  // connectRequest: the whole CONNECT request (ondravel::http::buildConnect); its answer's header
  // is received bufferSize bytes at a time.
  TunnelStage(std::unique_ptr<Connection> below, std::string connectRequest, size_t bufferSize);

  // The stage below, then the CONNECT sent and its answer's header read: success for 200; the
  // socket's failure of the send, or the header's (reception::readHeader), logged.
  Outcome open() override;
  bool valid() const override { return m_below->valid(); }
  bool sendAll(const char* data, size_t size) override { return m_below->sendAll(data, size); }
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until) override {
    return m_below->receive(buffer, size, until);
  }
  uint32_t receiveTimeout() const override { return m_below->receiveTimeout(); }
  bool close() override { return m_below->close(); }
  bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) override {
    return m_below->renew(receiveTimeoutMs, std::move(interrupted));
  }
  platform::Socket releaseSocket() override { return m_below->releaseSocket(); }

 private:
  std::unique_ptr<Connection> m_below;
  std::string m_connectRequest;
  size_t m_bufferSize;
};

}  // namespace ondravel::http
