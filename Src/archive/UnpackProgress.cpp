#include "archive/UnpackProgress.h"

#include "base/CMajElement.h"

UnpackProgress::UnpackProgress(CMajElement* element, int64_t entryCount) : m_element(element), m_count(entryCount) {
  if (m_element) {
    m_start = m_element->getProgress();
    m_ceiling = m_element->getProgressMax();
  }
}

void UnpackProgress::entryDone() {
  ++m_done;
  if (!m_element) return;
  // The last entry, and any beyond the count, land on the ceiling.
  const int64_t reached = m_done >= m_count ? m_ceiling : m_start + (m_ceiling - m_start) * m_done / m_count;
  m_element->setProgress(static_cast<int32_t>(reached));
}
