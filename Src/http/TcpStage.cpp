#include "http/TcpStage.h"

#include <utility>

#include "http/HttpText.h"

namespace ondravel::http {

namespace {
// Version 2.2 of the socket library, as the clients have always asked for it.
constexpr uint16_t kSocketVersion = 0x0202;
}  // namespace

TcpStage::TcpStage(std::string host, uint16_t port, uint32_t timeoutMs, Reporter report,
                   platform::Interruption interrupted)
    : m_host(std::move(host)),
      m_port(port),
      m_timeoutMs(timeoutMs),
      m_report(std::move(report)),
      m_interrupted(std::move(interrupted)) {}

TcpStage::TcpStage(platform::Socket connected) : m_socket(std::move(connected)), m_opened(true) {}

Outcome TcpStage::open() {
  if (m_opened) return Outcome::success();
  m_opened = true;
  platform::Socket socket;
  const Outcome connected = connect(socket);
  if (!connected.ok()) return connected;
  // A failed option is only reported: the connection goes on.
  if (!socket.setKeepAlive(true)) m_report(Event::KeepAliveFailed, platform::getLastSocketError());
  if (!socket.setNoDelay(true)) m_report(Event::NoDelayFailed, platform::getLastSocketError());
  if (!socket.setReceiveTimeout(m_timeoutMs)) m_report(Event::ReceiveTimeoutFailed, platform::getLastSocketError());
  m_socket = std::move(socket);
  m_report(Event::Connected, 0);
  return Outcome::success();
}

bool TcpStage::renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) {
  m_socket.setInterruption(std::move(interrupted));
  return m_socket.setReceiveTimeout(receiveTimeoutMs);
}

Outcome TcpStage::connect(platform::Socket& socket) {
  platform::socketStartup(kSocketVersion);
  const httptext::Resolution resolution = httptext::resolveHost(m_host);
  if (resolution.outcome == httptext::Resolved::LookupFailed) return m_report(Event::LookupFailed, resolution.error);
  socket = platform::Socket::openTcp();
  if (!socket.valid()) return m_report(Event::SocketFailed, platform::getLastSocketError());
  socket.setInterruption(m_interrupted);
  if (!socket.connect(resolution.address, m_port, m_timeoutMs)) {
    const Outcome failed = m_report(Event::ConnectFailed, platform::getLastSocketError());
    socket = platform::Socket();
    return failed;
  }
  return Outcome::success();
}

}  // namespace ondravel::http
