#pragma once
// The connection the client keeps open between its requests (HTTP/1.1 persistent connections):
// one at a time, for the peer its last request went to, through every stage (to the server, to
// the proxy, or the TLS channel in the proxy's tunnel). A connection is kept only when its answer
// left it where the next answer would start (Connection::reusable): never after an error, a stop,
// a refused or cut answer, an answer that ends at the close or one that says "Connection: close".
// A request to another peer closes it, and so does an idle time of kIdleLimit; the connection
// still held is closed when its holder goes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/Connection.h"
#include "platform/Readiness.h"

namespace ondravel::http {

class KeptConnection {
 public:
  // Where a connection leads: the peer it is opened to (the server, or the proxy), the server its
  // requests are for, and whether they go through a proxy and over TLS. A connection carries only
  // requests of the same peer.
  struct Peer {
    std::string peerHost;
    uint16_t peerPort = 0;
    std::string serverHost;
    uint16_t serverPort = 0;
    bool viaProxy = false;
    bool secure = false;
    bool operator==(const Peer& other) const;
  };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A connection idle this long is not used again: servers close theirs after a few seconds of
  // silence (5 s is a common default), and a request sent as they do would meet the close.
  static constexpr std::chrono::milliseconds kIdleLimit{5000};

  // clock: where the idle time is read (a test gives its own, so that no test waits 5 s).
  explicit KeptConnection(std::chrono::milliseconds idleLimit = kIdleLimit,
                          Clock clock = std::chrono::steady_clock::now);
  ~KeptConnection();
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The connection held for peer, readied for a request with this receive time-out and
  // interruption (Connection::renew); none when none is held for that peer, when it idled for the
  // limit or longer, or when it refused to be readied: the connection held is then closed.
  std::unique_ptr<Connection> take(const Peer& peer, uint32_t receiveTimeoutMs,
                                   const platform::Interruption& interrupted);
  // Holds a connection that its last answer left reusable, for the next request to peer, and
  // closes any other (a connection held before is closed either way). False when a close failed:
  // the last socket error says why.
  bool release(std::unique_ptr<Connection> connection, const Peer& peer);
  // Whether a connection is held.
  bool holds() const { return m_connection != nullptr; }

 private:
  // Closes the connection held, with a line that says why.
  void drop(const std::string& why);

  std::chrono::milliseconds m_idleLimit;
  Clock m_clock;
  std::unique_ptr<Connection> m_connection;
  Peer m_peer;
  std::chrono::steady_clock::time_point m_idleSince;
};

}  // namespace ondravel::http
