#include "http/TcpStage.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/Log.h"
#include "http/HttpText.h"

namespace ondravel::http {

namespace {
// Version 2.2 of the socket library, as the clients have always asked for it.
constexpr uint16_t kSocketVersion = 0x0202;

// An equal share of the time left before the deadline among the addresses still to try (at least
// 1 ms, since 0 would mean no time-out); none (0) without a deadline.
uint32_t shareOfTimeLeft(const platform::Deadline& deadline, size_t addressesLeft) {
  if (!deadline) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<uint32_t>(std::max<int64_t>(1, left.count() / static_cast<int64_t>(addressesLeft)));
}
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
  const platform::Deadline deadline = platform::deadlineAfter(m_timeoutMs);
  const size_t count = resolution.addresses.size();
  for (size_t index = 0;; ++index) {
    const platform::IpAddress& address = resolution.addresses[index];
    if (count > 1)
      OND_LOG_INFO("CHttp::openClientSock", "connect : adresse " + std::to_string(index + 1) + " sur " +
                                                std::to_string(count) + " de " + m_host + " : " + address.text());
    const Event failed = connectTo(address, shareOfTimeLeft(deadline, count - index), socket);
    if (failed == Event::Connected) return Outcome::success();
    // A stop request ends the opening: no other address is tried.
    const int32_t error = platform::getLastSocketError();
    if (index + 1 == count || error == platform::kWsaEintr) return m_report(failed, error);
    m_report(Event::AddressFailed, error);
  }
}

TcpStage::Event TcpStage::connectTo(const platform::IpAddress& address, uint32_t timeoutMs, platform::Socket& socket) {
  socket = platform::Socket::openTcp(address.family());
  if (!socket.valid()) return Event::SocketFailed;
  socket.setInterruption(m_interrupted);
  if (socket.connect(address, m_port, timeoutMs)) return Event::Connected;
  // Closing the socket leaves the connect's error the thread's last one.
  socket = platform::Socket();
  return Event::ConnectFailed;
}

}  // namespace ondravel::http
