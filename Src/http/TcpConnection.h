#pragma once
// The opening sequence both HTTP clients share: socket library start-up, host resolution, a TCP
// socket, the connection, keep-alive and no-delay. Each client words its own log lines (the
// transport's carry numbers and give codes, the probe's only log) and sets its own receive
// time-out: the sequence tells it each event as it happens.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Outcome.h"
#include "platform/Socket.h"

namespace tcpconnection {

enum class Event {
  LookupFailed,     // ends the sequence
  SocketFailed,     // ends the sequence
  ConnectFailed,    // ends the sequence
  KeepAliveFailed,  // goes on
  NoDelayFailed,    // goes on
};
// error: the resolver's Windows socket error number for the lookup event; for the others,
// the socket's last error (platform::getLastSocketError) is still the event's when it is told.
using Reporter = std::function<void(Event event, int32_t error)>;

// Connects to host:port (host a name, or dotted IPv4 text connected to with no lookup) within connectTimeoutMs (0: the
// system's own time-out; 10060 beyond it), the socket given the interruption first (10004 when
// it gives the connect up); invalid when an event ended the sequence.
platform::Socket open(const std::string& host, uint16_t port, uint32_t connectTimeoutMs, const Reporter& report,
                      platform::Interruption interrupted = {});

// The outcome (-10002, the last socket error) of the socket call that just failed, logged at error
// level as text followed by the error number.
Outcome socketFailure(const char* operation, const char* text);
// The error number as the transport's log lines write it (with the system's errno when the number
// alone does not say it).
std::string errorText(int32_t number);

}  // namespace tcpconnection
