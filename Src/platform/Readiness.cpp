#include "platform/Readiness.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/Sleep.h"

namespace platform {

using Clock = std::chrono::steady_clock;

namespace {

int pollUntil(int fd, short events, const Deadline& deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of ending early; a negative rest
      // becomes 0, since poll would take it as no limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    }
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace

Deadline deadlineAfter(uint32_t milliseconds) {
  if (milliseconds == 0) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

Deadline earliest(const Deadline& first, const Deadline& second) {
  if (!first) return second;
  if (!second) return first;
  return std::min(*first, *second);
}

int waitReady(int fd, short events, const Deadline& deadline, const Interruption& interrupted) {
  if (!interrupted) return pollUntil(fd, events, deadline);
  for (;;) {
    if (interrupted()) return kInterrupted;
    const Deadline slice = earliest(deadline, deadlineAfter(kInterruptionSliceMs));
    const int ready = pollUntil(fd, events, slice);
    // Equality marks the last slice: a 600 ms deadline gives slices ending near 250, 500 and 600.
    // Without a deadline they never match.
    if (ready != 0 || slice == deadline) return ready;
  }
}

// A pause asks more often than a poll does: a stop then ends it well within a slice.
constexpr int64_t kPauseSliceMs = kInterruptionSliceMs / 5;

bool pauseUnless(std::chrono::milliseconds delay, const Interruption& interrupted) {
  const Clock::time_point end = Clock::now() + delay;
  for (;;) {
    if (interrupted && interrupted()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return true;
    sleepMs(static_cast<uint32_t>(std::min<int64_t>(left, kPauseSliceMs)));
  }
}

}  // namespace platform
