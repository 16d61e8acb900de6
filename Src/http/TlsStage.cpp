#include "http/TlsStage.h"

#include <string>
#include <utility>

#include "base/Log.h"

namespace ondravel::http {

TlsStage::TlsStage(std::unique_ptr<Connection> below, platform::TlsPeer peer)
    : m_below(std::move(below)), m_peer(std::move(peer)) {}

Outcome TlsStage::open() {
  const Outcome below = m_below->open();
  if (!below.ok()) return below;
  m_receiveTimeoutMs = m_below->receiveTimeout();
  m_channel.emplace(m_below->releaseSocket());
  return handshake();
}

Outcome TlsStage::handshake() {
  // The stage's lines carry the name of the step that secured the channel before it was a stage.
  static const char* const kOp = "CHttp::secureChannel";
  OND_LOG_ENTRY(kOp);
  using platform::TlsHandshakeResult;
  const TlsHandshakeResult result = m_channel->handshake(m_peer);
  switch (result.outcome) {
    case TlsHandshakeResult::Outcome::kEstablished: return Outcome::success();
    case TlsHandshakeResult::Outcome::kCertificateRefused:
      OND_LOG_ERROR_REPORT(kOp, "Erreur certificat du serveur refusé : " + std::to_string(result.verifyResult) + " (" +
                                    result.detail + ")");
      return Outcome::failure(code::kSecureChannelFailed, result.verifyResult);
    case TlsHandshakeResult::Outcome::kHandshakeFailed: break;
    case TlsHandshakeResult::Outcome::kTransportFailed:
      OND_LOG_ERROR_REPORT(
          kOp, "Erreur négociation TLS : " + std::to_string(result.socketError) + " (" + result.detail + ")");
      return Outcome::failure(code::kSocketError, result.socketError);
  }
  OND_LOG_ERROR_REPORT(kOp, "Erreur négociation TLS : " + result.detail);
  return Outcome::failure(code::kSecureChannelFailed, code::kHandshakeFailed);
}

bool TlsStage::sendAll(const char* data, size_t size) {
  return m_channel ? m_channel->sendAll(data, size) : m_below->sendAll(data, size);
}

int32_t TlsStage::receive(char* buffer, size_t size, const platform::Deadline& until) {
  return m_channel ? m_channel->receive(buffer, size, until) : m_below->receive(buffer, size, until);
}

bool TlsStage::close() { return m_channel ? m_channel->close() : m_below->close(); }

bool TlsStage::renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) {
  if (!m_channel) return m_below->renew(receiveTimeoutMs, std::move(interrupted));
  if (!m_channel->renew(receiveTimeoutMs, std::move(interrupted))) return false;
  m_receiveTimeoutMs = receiveTimeoutMs;
  return true;
}

}  // namespace ondravel::http
