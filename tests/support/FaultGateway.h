#pragma once
// A loopback front for a real HTTP server (nginx): every connection is relayed to the server
// unchanged, except the answers to requests whose request line a fault selects. A client may send
// several requests on one connection, one after the other's answer (a persistent connection): each
// request head is read and matched. A fault cuts the answer after a number of bytes (the server
// dies in the middle of an entity) or resets the connection there, stalls it (a slow server),
// answers in the server's place (a server under load), or lets the answer through and then stops
// listening, so that later connections are refused until the test listens again on the same port,
// and a later request on the same connection finds it closed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace testsupport {

struct GatewayFault {
  enum class Kind {
    Cut,            // relay `bytes` bytes of the answer, then close the connection
    Reset,          // relay `bytes` bytes of the answer, then end the connection with a reset (RST)
    Stall,          // relay `bytes` bytes, pause `stall` (or until the client closes or a release), relay the rest
    StopListening,  // relay the whole answer, then refuse every later connection
    Answer,         // send `answer` instead of relaying the request, then close the connection
  };
  Kind kind = Kind::Cut;
  std::string match;  // a text of the request line that selects the fault
  int times = 1;      // requests it applies to; later ones pass unchanged
  size_t bytes = 0;
  std::chrono::milliseconds stall{0};
  std::string answer{};
};

class FaultGateway {
 public:
  // Listens on a free port of 127.0.0.1 and relays to 127.0.0.1:upstreamPort.
  explicit FaultGateway(uint16_t upstreamPort);
  ~FaultGateway();
  FaultGateway(const FaultGateway&) = delete;
  FaultGateway& operator=(const FaultGateway&) = delete;

  uint16_t port() const { return m_port; }
  // "http://127.0.0.1:port" + basePath
  std::string url(const std::string& basePath) const;

  void addFault(GatewayFault fault);
  // Drops the faults not used up yet: later requests pass unchanged.
  void clearFaults();
  // Refuses connections from now on, or listens again on the same port; both return once the
  // change is made (within a bound).
  void stopListening();
  void listen();

  // The request line of every request that was served, in order.
  std::vector<std::string> requestLines() const;
  // How many served request lines contain the text.
  size_t count(const std::string& text) const;
  // How many stalls have begun (their bytes relayed, the pause started).
  size_t stallsBegun() const { return m_stallsBegun; }
  // How many stalls the client ended by closing its connection: it gave their answers up.
  size_t stallsAbandoned() const { return m_stallsAbandoned; }
  // Ends every stall now and later ones at once: their answers go on.
  void releaseStalls() { m_stallsReleased = true; }

 private:
  void serve();
  // Opens or closes the listening socket as the test asked; only the serving thread does it.
  void followListeningWish();
  bool openListener();
  // The answer being relayed: the fault its request selected, and its bytes relayed so far.
  struct Answer {
    std::optional<GatewayFault> fault;
    size_t relayed = 0;
    bool faultApplied = true;
  };
  void handle(int client);
  // A request head from the client: its fault taken, the head sent upstream. False when the
  // connection ends there: the upstream refused it, or the server stopped listening after the
  // answer before.
  bool beginRequest(const std::string& head, int client, int upstream, Answer& answer);
  // The fault of the answer once its bytes are relayed: false when the connection ends there.
  bool applyFault(int client, Answer& answer);
  // The pause of a stall: until its end or a release (true), or the client's close or the
  // gateway's stop (false).
  bool stall(std::chrono::milliseconds duration, int client);
  // The first fault that selects the request line, used up once.
  std::optional<GatewayFault> takeFault(const std::string& requestLine);
  void waitForListening(bool wanted) const;

  uint16_t m_upstreamPort;
  uint16_t m_port = 0;
  OwnedFd m_listener;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_wantListening{true};
  std::atomic<bool> m_listening{false};
  std::atomic<size_t> m_stallsBegun{0};
  std::atomic<size_t> m_stallsAbandoned{0};
  std::atomic<bool> m_stallsReleased{false};
  mutable std::mutex m_mutex;
  std::vector<GatewayFault> m_faults;
  std::vector<std::string> m_requestLines;
  std::thread m_thread;
};

}  // namespace testsupport
