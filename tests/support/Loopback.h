#pragma once
// Loopback plumbing for the test servers: free ports, waiting for a listener, child processes.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A port of 127.0.0.1 that nothing listens on right now (the kernel's choice for a bind to 0).
uint16_t freeLoopbackPort();
// A loopback port that refuses connections: free, and nothing started on it.
inline uint16_t closedLoopbackPort() { return freeLoopbackPort(); }
// True once a connection to 127.0.0.1:port succeeds, false when the time is up.
bool waitForListener(uint16_t port, std::chrono::milliseconds limit);
// "127.0.0.1:port"
std::string loopbackAddress(uint16_t port);

// A program run in its own process group, stopped (TERM, then KILL after a bound) when the
// object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Standard output and error go to logPath. Throws when the program cannot be started.
  void start(const std::vector<std::string>& argv, const std::string& logPath);
  // False when the process has already ended.
  bool running();
  void stop();
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

}  // namespace testsupport
