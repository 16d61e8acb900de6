#pragma once
// The first stage of every connection (http/Connection.h): the TCP socket to the server or the
// proxy. Its opening is the sequence both HTTP clients share: socket library start-up, host
// resolution, a TCP socket, the connection within the attempt's time-out, keep-alive, no-delay
// and the receive time-out. Each client words its own log lines (the transport's carry numbers
// and give codes, the probe's only log): the stage tells it each event as it happens.
//
// A name may resolve to several addresses (IPv6 and IPv4, in the resolver's order of preference):
// they are tried one after the other, never two at once, within the one time-out of the opening.
// Each address gets an equal share of the time left when its turn comes (a third of it for the
// first of three), so that an address that does not answer cannot take the time of those after
// it, and one that refuses at once passes its share on. Racing the families as browsers do
// ("happy eyeballs") would connect sooner past a silent address, at the cost of a second socket
// in flight and of the order the server's administrator gave: a download client that connects
// once per request does not need it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Outcome.h"
#include "http/Connection.h"
#include "platform/Readiness.h"
#include "platform/Socket.h"

namespace ondravel::http {

class TcpStage : public Connection {
 public:
  enum class Event {
    LookupFailed,          // ends the opening
    SocketFailed,          // ends the opening
    ConnectFailed,         // ends the opening
    AddressFailed,         // goes on: the socket or the connection to one of several addresses failed,
                           // the next one is tried
    KeepAliveFailed,       // goes on
    NoDelayFailed,         // goes on
    ReceiveTimeoutFailed,  // goes on
    Connected,             // ends the opening: the socket is open, its options set (or told refused)
  };
  // Tells an event: error is the resolver's Windows socket error number for LookupFailed; for the
  // others the socket's last error (platform::getLastSocketError) is still the event's when it is
  // told. What it gives for an event that ends the opening is open()'s outcome (for Connected,
  // success whatever it gives); for the others it is not used.
  using Reporter = std::function<Outcome(Event event, int32_t error)>;

  // To host:port (host a name, or dotted IPv4 or IPv6 text, without brackets, connected to with no
  // lookup) within timeoutMs
  // (0: the system's own time-out; 10060 beyond it), which is the socket's receive time-out too;
  // the socket given the interruption first (10004 when it gives the connect up).
  TcpStage(std::string host, uint16_t port, uint32_t timeoutMs, Reporter report,
           platform::Interruption interrupted = {});
  // A socket connected already: open() has nothing left to do.
  explicit TcpStage(platform::Socket connected);

  Outcome open() override;
  bool valid() const override { return m_socket.valid(); }
  bool sendAll(const char* data, size_t size) override { return m_socket.sendAll(data, size); }
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until) override {
    return m_socket.receive(buffer, size, until);
  }
  uint32_t receiveTimeout() const override { return m_socket.receiveTimeout(); }
  bool close() override { return m_socket.close(); }
  bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) override;
  platform::Socket releaseSocket() override { return std::move(m_socket); }

 private:
  // Resolves and connects socket: success, or the reporter's outcome of the event that ended it
  // (socket invalid then).
  Outcome connect(platform::Socket& socket);
  // One address within timeoutMs: Connected, or the event of its failure (SocketFailed,
  // ConnectFailed), the socket invalid then.
  Event connectTo(const platform::IpAddress& address, uint32_t timeoutMs, platform::Socket& socket);

  std::string m_host;
  uint16_t m_port = 0;
  uint32_t m_timeoutMs = 0;
  Reporter m_report;
  platform::Interruption m_interrupted;
  platform::Socket m_socket;
  bool m_opened = false;
};

}  // namespace ondravel::http
