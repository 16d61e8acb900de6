#include "http/TunnelStage.h"

#include <utility>

#include "base/Log.h"
#include "http/Reception.h"
#include "http/TcpConnection.h"

namespace ondravel::http {

TunnelStage::TunnelStage(std::unique_ptr<Connection> below, std::string connectRequest, size_t bufferSize)
    : m_below(std::move(below)), m_connectRequest(std::move(connectRequest)), m_bufferSize(bufferSize) {}

Outcome TunnelStage::open() {
  const Outcome below = m_below->open();
  if (!below.ok()) return below;
  // The stage's lines carry the name of the step that opened the tunnel before it was a stage.
  static const char* const kOp = "CHttp::openTunnel";
  OND_LOG_ENTRY(kOp);
  if (!m_below->sendAll(m_connectRequest.data(), m_connectRequest.size()))
    return tcpconnection::socketFailure(kOp, "Erreur send CONNECT : ");
  const Outcome outcome = reception::readHeader(*m_below, m_bufferSize).outcome;
  if (!outcome.ok())
    OND_LOG_ERROR_REPORT(kOp, "Erreur tunnel refusé par le proxy : " + std::to_string(outcome.primary) + ", " +
                                  std::to_string(outcome.secondary));
  return outcome;
}

}  // namespace ondravel::http
