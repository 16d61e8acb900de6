#pragma once
// The lowest transfer rate an entity may keep: a peer that trickles its bytes (each receive in
// time, yet a few bytes a second) must not hold a request for hours. The rate is judged over a
// window that slides with time: once windowMs have passed since the entity's start, every window
// of windowMs must have carried floor bytes per second. Since bytes come only at receives, the
// window that ends just before a receive (its bytes not yet counted) is the leanest one that
// ended since the last receive: that one is judged, so that data in bursts with short silences
// passes whatever the order of a burst's receives, and a silence longer than the window fails.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  // floorBytesPerSecond over windows of windowMs; 0 for either: no floor.
  TransferPace(uint32_t floorBytesPerSecond, uint32_t windowMs, Clock::time_point start);

  // Counts bytes that came at `now`; false once a window of windowMs that ended by `now` (after
  // the first whole one since the start) carried fewer than the floor asks. Stays false then.
  bool take(size_t count, Clock::time_point now);
  bool fellBelow() const { return m_fellBelow; }
  // For the log line of the failure: the bytes of the window judged, and its length.
  int64_t windowBytes() const { return m_windowBytes; }
  int64_t windowMs() const { return m_window.count(); }
  uint32_t floor() const { return m_floor; }

 private:
  // Time from the start in steps of a thousandth of the window (at least 1 ms): a window holds
  // at most about a thousand counts, whatever the number of receives.
  int64_t stepOf(Clock::time_point at) const;
  // Forgets the counts of steps at or before `step`.
  void forgetUpTo(int64_t step);

  uint32_t m_floor;
  std::chrono::milliseconds m_window;
  std::chrono::milliseconds m_step;
  Clock::time_point m_start;
  Clock::time_point m_last;                          // the last receive's time, the start at first
  std::deque<std::pair<int64_t, int64_t>> m_counts;  // (step, bytes), the steps in order
  int64_t m_held = 0;                                // the bytes of m_counts
  int64_t m_windowBytes = 0;
  bool m_fellBelow = false;
};
