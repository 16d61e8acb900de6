/*
 * Sets a version's two names together and bounds its description.
 */
#include "base/CMajElement.h"

#include "base/VersionFileName.h"

void CMajElement::setName(const std::string& name) {
  m_name = name;
  m_fileName = versionFileName(name);
}

bool CMajElement::appendInfo(const std::string& text) {
  // With 1000 characters held, 23 more fit; m_info never exceeds 1023.
  const size_t room = kTextCapacity - 1 - m_info.size();
  m_info.append(text, 0, room);
  return text.size() <= room;
}
