/*
 * Provides the loopback sockets, port helpers and child processes that the test servers are built
 * on. OwnedFd closes its descriptor when replaced or destroyed, so the functions here report
 * failure by returning an empty one and need no cleanup code. Listening goes through boundSocket,
 * which binds and reads back the port. ChildProcess starts a program in its own process group, so
 * that stopping it also reaches the workers it has forked.
 */
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace testsupport {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket bound to 127.0.0.1:port (0: the kernel's choice), with the port it got; invalid when
// the bind fails.
LoopbackListener boundSocket(uint16_t port) {
  // SOCK_CLOEXEC keeps the socket out of programs started by ChildProcess, which could otherwise
  // hold the port open after it is closed here.
  OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  // Lets a port be bound again while its earlier connections are still in TIME_WAIT, as when a
  // listener returns to the same port.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  socklen_t length = sizeof address;
  // getsockname overwrites address with the real port, which matters when 0 was asked for.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  return {std::move(fd), ntohs(address.sin_port)};
}

}  // namespace

OwnedFd::OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  // Without this check a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    reset();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

void OwnedFd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

LoopbackListener tryListenOnLoopback(uint16_t port, int backlog) {
  LoopbackListener listener = boundSocket(port);
  // Returning an empty listener destroys the bound one, which releases the port.
  if (listener.socket.valid() && ::listen(listener.socket.get(), backlog) != 0) return {};
  return listener;
}

LoopbackListener listenOnLoopback(int backlog) {
  LoopbackListener listener = tryListenOnLoopback(0, backlog);
  if (!listener.socket.valid()) throw std::runtime_error("cannot listen on 127.0.0.1");
  return listener;
}

OwnedFd acceptConnection(const OwnedFd& listener) {
  return OwnedFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

OwnedFd connectToLoopback(uint16_t port) {
  OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(port);
  if (fd.valid() && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  return {};
}

uint32_t loopbackIp() {
  uint32_t address = 0;
  // EXPECT_TRUE records a failure but does not stop the test, so the caller still gets a value.
  EXPECT_TRUE(platform::parseDottedAddress("127.0.0.1", address));
  return address;
}

platform::Socket connectedSocket(uint16_t port, uint32_t receiveTimeoutMs) {
  platform::Socket socket = platform::Socket::openTcp();
  EXPECT_TRUE(socket.connect(loopbackIp(), port));
  EXPECT_TRUE(socket.setReceiveTimeout(receiveTimeoutMs));
  return socket;
}

uint16_t freeLoopbackPort() {
  // Bound but never listening, and closed on return: the port was free at that moment but is not
  // reserved for the caller.
  const LoopbackListener bound = boundSocket(0);
  if (!bound.socket.valid()) throw std::runtime_error("no free loopback port");
  return bound.port;
}

bool hasIpv6Loopback() {
  const OwnedFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // Binding to ::1 with port 0 succeeds only where the address is configured; nothing has to
  // listen there.
  return socket.valid() && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool waitForListener(uint16_t port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Tries at least once, even with a limit of 0. Each successful probe is a real connection that
  // the server sees open and close.
  do {
    if (connectToLoopback(port).valid()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string loopbackAddress(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath) {
  // Built before the fork, because the child of a threaded process may use only async-signal-safe
  // calls until exec, and allocating memory is not one. The pointers borrow from argv, which
  // outlives their use.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child leads its own group. If exec fails it leaves with 127 through _exit, which skips the
  // parent's exit handlers and buffered output; start does not report this, but running() then
  // turns false.
  if (pid == 0) {
    ::setpgid(0, 0);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Without a log file the child keeps the output streams it inherited.
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so that stop() finds the group at once
  m_pid = pid;
}

bool ChildProcess::running() {
  if (m_pid < 0) return false;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
  // waitpid has reaped the child, so its pid may be given to another process; forgetting it keeps
  // stop() from signalling a stranger.
  m_pid = -1;
  return false;
}

void ChildProcess::stop() {
  // Essential before the signals below: with m_pid at -1, the second kill would address every
  // process this user may signal.
  if (m_pid < 0) return;
  ::kill(-m_pid, SIGTERM);
  ::kill(m_pid, SIGTERM);
  for (int i = 0; i < 250; ++i) {  // up to 5 s
    int status = 0;
    // Not 0 means the leader is reaped or can no longer be waited for; the group can outlive it,
    // hence the further signal.
    if (::waitpid(m_pid, &status, WNOHANG) != 0) {
      ::kill(-m_pid, SIGKILL);  // workers left in the group
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

}  // namespace testsupport
