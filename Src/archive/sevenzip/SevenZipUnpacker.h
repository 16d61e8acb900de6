#pragma once
// Unpacking through the 7-Zip engine, loaded at run time for each attempt.
#include <cstdint>
#include <string>

#include "archive/sevenzip/SevenZipInterfaces.h"

class CMajElement;

class SevenZipUnpacker {
 public:
  explicit SevenZipUnpacker(CMajElement* element) : m_element(element) {}

  // Mode "7z": the 7z format only; mode "auto": 7z, then RAR, then ZIP. True when unpacked.
  bool un7z(const std::string& archivePath, const std::string& destination);
  // One attempt with one format handler class of the engine. True when unpacked. Whatever an
  // attempt has written stays in the destination when it fails.
  SEVENZIP_CALLS_ENGINE bool extract7z(const std::string& archivePath, const std::string& destination,
                                       const sevenzip::GUID& formatClass);

 private:
  CMajElement* m_element;
};
