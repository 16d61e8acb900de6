#include "http/TcpConnection.h"

#include <utility>

#include "base/Log.h"
#include "http/HttpText.h"

namespace tcpconnection {

namespace {
// Version 2.2 of the socket library, as the clients have always asked for it.
constexpr uint16_t kSocketVersion = 0x0202;
}  // namespace

platform::Socket open(const std::string& host, uint16_t port, uint32_t connectTimeoutMs, const Reporter& report,
                      platform::Interruption interrupted) {
  platform::socketStartup(kSocketVersion);
  const httptext::Resolution resolution = httptext::resolveHost(host);
  if (resolution.outcome == httptext::Resolved::LookupFailed) {
    report(Event::LookupFailed, resolution.error);
    return {};
  }
  platform::Socket socket = platform::Socket::openTcp();
  if (!socket.valid()) {
    report(Event::SocketFailed, platform::getLastSocketError());
    return {};
  }
  socket.setInterruption(std::move(interrupted));
  if (!socket.connect(resolution.address, port, connectTimeoutMs)) {
    report(Event::ConnectFailed, platform::getLastSocketError());
    return {};
  }
  // A failed option is only reported: the connection goes on.
  if (!socket.setKeepAlive(true)) report(Event::KeepAliveFailed, platform::getLastSocketError());
  if (!socket.setNoDelay(true)) report(Event::NoDelayFailed, platform::getLastSocketError());
  return socket;
}

std::string errorText(int32_t number) { return std::to_string(number) + platform::getLastSocketErrorDetail(); }

Outcome socketFailure(const char* operation, const char* text) {
  const int32_t number = platform::getLastSocketError();
  C_Logger::getInstance()->logError(logmsg::report(__FILE__, __LINE__, operation, text + errorText(number)));
  return Outcome::failure(code::kSocketError, number);
}

}  // namespace tcpconnection
