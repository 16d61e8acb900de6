#pragma once
// Waiting for a descriptor against a deadline fixed once, so that signals and retries never
// lengthen a time-out: the one wait of the socket and of the TLS channel. A wait may also be
// interrupted: it then runs in slices and asks between them whether to give up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Asked before a wait and between its slices: true ends the wait (a stop requested elsewhere).
using Interruption = std::function<bool()>;
// The longest an interruptible wait goes without asking.
constexpr uint32_t kInterruptionSliceMs = 250;
// What waitReady gives when the interruption ended the wait.
constexpr int kInterrupted = -2;

// The deadline of a time-out starting now; 0 ms means none.
Deadline deadlineAfter(uint32_t milliseconds);
// The earlier of two deadlines (none: no limit).
Deadline earliest(const Deadline& first, const Deadline& second);
// Waits until the descriptor is ready for the poll events or the deadline (none: no limit) has
// passed; a signal does not end the wait early. 1 ready, 0 deadline passed, -1 failure (errno set),
// kInterrupted when interrupted (if any) said so.
int waitReady(int fd, short events, const Deadline& deadline, const Interruption& interrupted = {});
// Waits the delay, asking interrupted (if any) before and at least every kInterruptionSliceMs:
// false as soon as it says true, true once the delay has passed.
bool pauseUnless(std::chrono::milliseconds delay, const Interruption& interrupted);

}  // namespace platform
