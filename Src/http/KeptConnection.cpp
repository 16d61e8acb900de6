#include "http/KeptConnection.h"

#include <utility>

#include "base/Log.h"

namespace ondravel::http {

namespace {
constexpr const char* kOp = "CHttp::keptConnection";

std::string named(const KeptConnection::Peer& peer) { return peer.peerHost + ":" + std::to_string(peer.peerPort); }
}  // namespace

bool KeptConnection::Peer::operator==(const Peer& other) const {
  return peerHost == other.peerHost && peerPort == other.peerPort && serverHost == other.serverHost &&
         serverPort == other.serverPort && viaProxy == other.viaProxy && secure == other.secure;
}

KeptConnection::KeptConnection(std::chrono::milliseconds idleLimit, Clock clock)
    : m_idleLimit(idleLimit), m_clock(std::move(clock)) {}

KeptConnection::~KeptConnection() {
  if (m_connection) drop("le client s'arrête");
}

std::unique_ptr<Connection> KeptConnection::take(const Peer& peer, uint32_t receiveTimeoutMs,
                                                 const platform::Interruption& interrupted) {
  if (!m_connection) return nullptr;
  if (!(peer == m_peer)) {
    drop("requête pour une autre destination");
    return nullptr;
  }
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_idleSince);
  if (idle >= m_idleLimit) {
    drop("inactive depuis " + std::to_string(idle.count()) + " ms");
    return nullptr;
  }
  if (!m_connection->renew(receiveTimeoutMs, interrupted)) {
    drop("délai de réception refusé");
    return nullptr;
  }
  OND_LOG_INFO(kOp, "connexion gardée réutilisée vers " + named(m_peer));
  return std::move(m_connection);
}

bool KeptConnection::release(std::unique_ptr<Connection> connection, const Peer& peer) {
  if (m_connection) drop("remplacée");
  // The interruption belongs to the request that ends: none is asked while the connection idles.
  if (connection->reusable() && connection->renew(connection->receiveTimeout(), {})) {
    m_connection = std::move(connection);
    m_peer = peer;
    m_idleSince = m_clock();
    return true;
  }
  return connection->close();
}

void KeptConnection::drop(const std::string& why) {
  OND_LOG_INFO(kOp, "connexion gardée vers " + named(m_peer) + " fermée : " + why);
  // The connection is given up whether or not the system reports its close as done.
  static_cast<void>(m_connection->close());
  m_connection.reset();
}

}  // namespace ondravel::http
