#include "http/TcpConnection.h"

#include "base/Log.h"
#include "platform/Socket.h"

namespace tcpconnection {

std::string errorText(int32_t number) { return std::to_string(number) + platform::getLastSocketErrorDetail(); }

Outcome socketFailure(const char* operation, const char* text) {
  // Read once, so that the log line and the returned outcome carry the same number.
  const int32_t number = platform::getLastSocketError();
  C_Logger::getInstance()->logError(logmsg::report(__FILE__, __LINE__, operation, text + errorText(number)));
  return Outcome::failure(code::kSocketError, number);
}

}  // namespace tcpconnection
