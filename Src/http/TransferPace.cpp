#include "http/TransferPace.h"

TransferPace::TransferPace(uint32_t floorBytesPerSecond, uint32_t windowMs, Clock::time_point start)
    : m_floor(windowMs == 0 ? 0 : floorBytesPerSecond), m_window(windowMs), m_windowStart(start) {}

bool TransferPace::take(size_t count, Clock::time_point now) {
  if (m_fellBelow) return false;
  if (m_floor == 0) return true;
  m_windowBytes += static_cast<int64_t>(count);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_windowStart);
  if (elapsed < m_window) return true;
  m_lastWindowMs = elapsed.count();
  // floor bytes per second over the window's length, in whole bytes per millisecond products.
  if (m_windowBytes * 1000 < static_cast<int64_t>(m_floor) * m_lastWindowMs) {
    m_fellBelow = true;
    return false;
  }
  m_windowStart = now;
  m_windowBytes = 0;
  return true;
}
