#include "archive/EntryRun.h"

#include <algorithm>
#include <utility>

#include "archive/EntryOrder.h"

EntryRun::EntryRun(std::vector<size_t> awaited)
    : m_awaited(std::move(awaited)),
      m_outcomes(m_awaited.size()),
      m_done(m_awaited.size(), false),
      m_firstFailure(entryorder::kNone) {}

bool EntryRun::take(size_t& index) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_stopped || m_next >= m_awaited.size() || m_next > m_firstFailure.load()) return false;
    index = m_next++;
    if (!waitFor(lock, m_awaited[index])) return false;
    if (!failedBefore(index)) return true;
    // Behind a failure: done without work, an outcome that never counts.
    m_done[index] = true;
    m_changed.notify_all();
  }
}

// False when the run stopped meanwhile.
bool EntryRun::waitFor(std::unique_lock<std::mutex>& lock, size_t awaited) {
  if (awaited == entryorder::kNone) return true;
  m_changed.wait(lock, [this, awaited] { return m_stopped || m_done[awaited]; });
  return !m_stopped;
}

void EntryRun::finish(size_t index, Outcome outcome) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!outcome.unpacked && index < m_firstFailure.load()) m_firstFailure.store(index);
  m_outcomes[index] = std::move(outcome);
  m_done[index] = true;
  m_changed.notify_all();
}

EntryRun::Outcome EntryRun::await(size_t index) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this, index] { return m_done[index]; });
  return std::move(m_outcomes[index]);
}

void EntryRun::stop() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_stopped = true;
  m_changed.notify_all();
}

std::vector<std::string> EntryRun::createdAfter(size_t index) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> created;
  for (size_t i = index + 1; i < m_outcomes.size(); ++i) {
    if (m_done[i] && !m_outcomes[i].created.empty()) created.push_back(m_outcomes[i].created);
  }
  return created;
}
