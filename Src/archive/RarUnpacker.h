#pragma once
// Unpacks a whole RAR archive below a destination directory through the RAR calls.
#include <cstdint>
#include <string>

#include "archive/UnpackBounds.h"
#include "archive/rar/UnrarApi.h"

class CMajElement;

class RarUnpacker {
 public:
  // The element's progress goes from its value to its ceiling over the entries (null: none).
  // The unpacking is held to limits.
  RarUnpacker(CMajElement* element, const unpackbounds::Limits& limits) : m_element(element), m_limits(limits) {}

  // True when unpacked; false when it failed (entries unpacked before the failure stay).
  bool unrar(const std::string& archivePath, const std::string& destination);

 private:
  // True when every entry was unpacked.
  bool extractRAR(unrar::HANDLE archive, const std::string& destination, int32_t entryCount);

  CMajElement* m_element;
  unpackbounds::Limits m_limits;
};
