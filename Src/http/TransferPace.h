#pragma once
// The lowest transfer rate an entity may keep: a peer that trickles its bytes (each receive in
// time, yet a few bytes a second) must not hold a request for hours. The rate is measured over
// consecutive windows from the entity's start, as its bytes come.
#include <chrono>
#include <cstddef>
#include <cstdint>

class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  // floorBytesPerSecond over windows of windowMs; 0 for either: no floor.
  TransferPace(uint32_t floorBytesPerSecond, uint32_t windowMs, Clock::time_point start);

  // Counts bytes that came at `now`; false once a window (at least windowMs long, ended by these
  // bytes) carried fewer than the floor asks for its length. Stays false then.
  bool take(size_t count, Clock::time_point now);
  bool fellBelow() const { return m_fellBelow; }
  // For the log line of the failure.
  int64_t windowBytes() const { return m_windowBytes; }
  int64_t windowMs() const { return m_lastWindowMs; }
  uint32_t floor() const { return m_floor; }

 private:
  uint32_t m_floor;
  std::chrono::milliseconds m_window;
  Clock::time_point m_windowStart;
  int64_t m_windowBytes = 0;
  int64_t m_lastWindowMs = 0;
  bool m_fellBelow = false;
};
