#pragma once
// Loopback plumbing for the test servers: listening sockets, free ports, waiting for a listener,
// child processes.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace testsupport {

// A descriptor closed when the object goes (-1: none).
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : m_fd(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(OwnedFd&& other) noexcept;
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  void reset();

 private:
  int m_fd = -1;
};

// A TCP socket of 127.0.0.1 that listens (close-on-exec, SO_REUSEADDR), and its port.
struct LoopbackListener {
  OwnedFd socket;
  uint16_t port = 0;
};

// Listens on a free port of the kernel's choice; throws when it cannot.
LoopbackListener listenOnLoopback(int backlog = 16);
// Listens on that port (0: the kernel's choice); an invalid socket when it cannot (the port taken).
LoopbackListener tryListenOnLoopback(uint16_t port, int backlog);
// Takes the next waiting connection of the listener (blocking); invalid on failure.
OwnedFd acceptConnection(const OwnedFd& listener);
// A socket connected to 127.0.0.1:port; invalid when the connection fails.
OwnedFd connectToLoopback(uint16_t port);

// 127.0.0.1 as platform::Socket::connect takes it (network order), read by parseDottedAddress.
uint32_t loopbackIp();
// A platform socket connected to 127.0.0.1:port with that receive time-out (each step expected to
// succeed).
platform::Socket connectedSocket(uint16_t port, uint32_t receiveTimeoutMs);

// A port of 127.0.0.1 that nothing listens on right now (the kernel's choice for a bind to 0).
uint16_t freeLoopbackPort();
// A loopback port that refuses connections: free, and nothing started on it.
inline uint16_t closedLoopbackPort() { return freeLoopbackPort(); }
// Whether the machine has the IPv6 loopback address ::1 (a socket can be bound to it).
bool hasIpv6Loopback();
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
