#pragma once
// Waiting for a descriptor against a deadline fixed once, so that signals and retries never
// lengthen a time-out: the one wait of the socket and of the TLS channel.
#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The deadline of a time-out starting now; 0 ms means none.
Deadline deadlineAfter(uint32_t milliseconds);
// Waits until the descriptor is ready for the poll events or the deadline (none: no limit) has
// passed; a signal does not end the wait early. 1 ready, 0 deadline passed, -1 failure (errno set).
int waitReady(int fd, short events, const Deadline& deadline);

}  // namespace platform
