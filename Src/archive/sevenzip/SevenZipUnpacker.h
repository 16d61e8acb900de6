#pragma once
// Unpacking through the 7-Zip engine, loaded at run time for each attempt.
#include <cstdint>
#include <string>

#include "archive/UnpackSettings.h"
#include "archive/sevenzip/SevenZipInterfaces.h"

class CMajElement;

class SevenZipUnpacker {
 public:
  // The attempts are held to settings: the engine's path, the mode, the bounds, the trace.
  SevenZipUnpacker(CMajElement* element, const UnpackSettings& settings) : m_element(element), m_settings(settings) {}

  // Mode "7z": the 7z format only; mode "auto": 7z, then RAR, then ZIP. True when unpacked.
  bool un7z(const std::string& archivePath, const std::string& destination);
  // One attempt with one format handler class of the engine. True when unpacked. Whatever an
  // attempt has written stays in the destination when it fails.
  SEVENZIP_CALLS_ENGINE bool extract7z(const std::string& archivePath, const std::string& destination,
                                       const sevenzip::GUID& formatClass);

 private:
  CMajElement* m_element;
  UnpackSettings m_settings;
};
