#include "http/ReusedConnection.h"

#include <utility>

#include "platform/Socket.h"

namespace ondravel::http {

namespace {
// The errors of a receive on a connection its peer closed or reset; a time-out or a stop says
// nothing of the kind.
bool closedByPeer(int32_t error) {
  return error == platform::kWsaEconnreset || error == platform::kWsaEconnaborted || error == platform::kWsaEnotconn ||
         error == platform::kWsaEshutdown || error == platform::kWsaEnetreset;
}
}  // namespace

bool ReusedConnection::sendAll(const char* data, size_t size) {
  const bool sent = m_kept->sendAll(data, size);
  if (!sent) m_closedEarly = true;
  return sent;
}

int32_t ReusedConnection::receive(char* buffer, size_t size, const platform::Deadline& until) {
  const int32_t count = m_kept->receive(buffer, size, until);
  if (count > 0) {
    m_answered = true;
  } else if (count == 0 || closedByPeer(platform::getLastSocketError())) {
    m_closedEarly = true;
  }
  return count;
}

std::unique_ptr<Connection> ReusedConnection::release() {
  m_kept->setReusable(reusable());
  return std::move(m_kept);
}

}  // namespace ondravel::http
