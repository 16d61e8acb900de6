#include "http/ProcessorShare.h"

void ProcessorShare::afterReceive(size_t count) {
  m_sinceYield += count;
  if (m_sinceYield < kBytesPerYield) return;
  m_sinceYield = 0;
  m_yield();
}
