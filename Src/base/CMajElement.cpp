#include "base/CMajElement.h"

#include <algorithm>

void CMajElement::setName(const std::string& name) {
  m_name = name;
  m_fileName = name;
  std::replace(m_fileName.begin(), m_fileName.end(), '.', '_');
}
