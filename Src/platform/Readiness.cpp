#include "platform/Readiness.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

using Clock = std::chrono::steady_clock;

Deadline deadlineAfter(uint32_t milliseconds) {
  if (milliseconds == 0) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

int waitReady(int fd, short events, const Deadline& deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    }
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace platform
