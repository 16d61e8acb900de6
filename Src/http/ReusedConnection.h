#pragma once
// A kept connection as it carries its next request (http/KeptConnection.h). It tells whether the
// peer had closed it while it idled: the request's send failed, or its first receive met the
// close or a reset before any byte of the answer. The request then goes again on a new
// connection, and counts as no failed attempt. Everything else passes to the connection carried.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "http/Connection.h"

namespace ondravel::http {

class ReusedConnection : public Connection {
 public:
  explicit ReusedConnection(std::unique_ptr<Connection> kept) : m_kept(std::move(kept)) {}

  // Open already.
  Outcome open() override { return Outcome::success(); }
  bool valid() const override { return m_kept->valid(); }
  bool sendAll(const char* data, size_t size) override;
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until) override;
  uint32_t receiveTimeout() const override { return m_kept->receiveTimeout(); }
  bool close() override { return m_kept->close(); }
  bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) override {
    return m_kept->renew(receiveTimeoutMs, std::move(interrupted));
  }
  platform::Socket releaseSocket() override { return m_kept->releaseSocket(); }

  // Whether the peer had closed the connection before the request: nothing of an answer came.
  bool closedWhileIdle() const { return m_closedEarly && !m_answered; }
  // The connection carried, reusable as the reception left this one.
  std::unique_ptr<Connection> release();

 private:
  std::unique_ptr<Connection> m_kept;
  bool m_answered = false;     // a byte of the answer came
  bool m_closedEarly = false;  // the send failed, or a receive found the close or a reset
};

}  // namespace ondravel::http
