#include "http/TransferPace.h"

#include <algorithm>

namespace {
constexpr int64_t kStepsPerWindow = 1000;
}  // namespace

TransferPace::TransferPace(uint32_t floorBytesPerSecond, uint32_t windowMs, Clock::time_point start)
    : m_floor(windowMs == 0 ? 0 : floorBytesPerSecond),
      m_window(windowMs),
      m_step(std::max<int64_t>(1, windowMs / kStepsPerWindow)),
      m_start(start),
      m_last(start) {}

int64_t TransferPace::stepOf(Clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - m_start).count() / m_step.count();
}

void TransferPace::forgetUpTo(int64_t step) {
  while (!m_counts.empty() && m_counts.front().first <= step) {
    m_held -= m_counts.front().second;
    m_counts.pop_front();
  }
}

bool TransferPace::take(size_t count, Clock::time_point now) {
  if (m_fellBelow) return false;
  if (m_floor == 0) return true;
  const auto bytes = static_cast<int64_t>(count);
  const Clock::time_point firstEnd = m_start + m_window;
  if (now >= firstEnd) {
    forgetUpTo(stepOf(now - m_window));
    // A window ended between the last receive and this one: the leanest is the one just before
    // this receive. At the first window's end itself, this receive closes that window.
    const bool endedBefore = now > firstEnd && now > m_last;
    m_windowBytes = m_held + (endedBefore ? 0 : bytes);
    // floor bytes per second over the window's length, in whole bytes per millisecond products.
    if (m_windowBytes * 1000 < static_cast<int64_t>(m_floor) * m_window.count()) {
      m_fellBelow = true;
      return false;
    }
  }
  const int64_t step = stepOf(now);
  if (!m_counts.empty() && m_counts.back().first == step)
    m_counts.back().second += bytes;
  else
    m_counts.emplace_back(step, bytes);
  m_held += bytes;
  m_last = now;
  return true;
}
