/*
 * Polls a client socket in slices of kServerSlice, so that both loops check their deadline and the
 * stop flag between waits instead of blocking in recv.
 */
#include "support/ClientIo.h"

#include <poll.h>
#include <sys/socket.h>

namespace testsupport {

namespace {

constexpr auto kRequestLimit = std::chrono::milliseconds(2000);
constexpr size_t kRequestMaxBytes = 64 * 1024;

}  // namespace

bool readable(int fd, std::chrono::milliseconds wait) {
  pollfd entry{fd, POLLIN, 0};
  // Zero is a timeout and a negative result an error such as an interrupted poll; both count as
  // not readable, so the loops below try again.
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

std::string readRequestHead(int client, const std::atomic<bool>& stop) {
  std::string head;
  const auto deadline = std::chrono::steady_clock::now() + kRequestLimit;
  // The size is tested before each read, so the result can pass the limit: 65,535 bytes held plus
  // a full chunk of 4,096 give 69,631.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kRequestMaxBytes && !stop &&
         std::chrono::steady_clock::now() < deadline) {
    if (!readable(client, kServerSlice)) continue;
    char chunk[4096];
    const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    head.append(chunk, static_cast<size_t>(n));
  }
  return head;
}

bool pauseUnlessClosed(std::chrono::milliseconds duration, int client, const std::atomic<bool>& stop) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (stop) return false;
    if (readable(client, kServerSlice)) {
      char discard[4096];
      // Left unread, the bytes would keep the socket readable, making the wait a busy loop and
      // hiding a close behind them.
      if (::recv(client, discard, sizeof discard, 0) <= 0) return false;
    }
  }
  return !stop;
}

void resetOnClose(int fd) {
  // A linger of zero makes the close a reset.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace testsupport
