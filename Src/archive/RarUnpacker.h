#pragma once
// Unpacks a whole RAR archive below a destination directory through the RAR calls.
#include <cstdint>
#include <string>

#include "archive/rar/UnrarApi.h"

class CMajElement;

class RarUnpacker {
 public:
  // The element's progress goes from its value to its ceiling over the entries (null: none).
  explicit RarUnpacker(CMajElement* element) : m_element(element) {}

  // 1 = unpacked, 0 = failed (entries unpacked before the failure stay).
  int32_t unrar(const std::string& archivePath, const std::string& destination);

 private:
  // 1 when every entry was unpacked.
  int32_t extractRAR(unrar::HANDLE archive, const std::string& destination, int32_t entryCount);

  CMajElement* m_element;
};
