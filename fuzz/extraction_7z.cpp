// The extraction dispatcher on any bytes with the real 7-Zip engine: mode "7z" (the 7z format
// only) or "auto" (7z, then RAR, then ZIP), into a destination of its own.
//
// Input: byte 0 (even: "7z", odd: "auto"), then the archive bytes.
#include <string>

#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "config/CInterConfiguration.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* mode = (data[0] & 1) ? "auto" : "7z";
  const fuzzsupport::ExtractionSandbox sandbox("7z", data + 1, size - 1);
  CInterConfiguration::getInstance()->setExtractMode(mode);
  CMajElement element;
  element.setSaved(data[0] & 2 ? 1 : 0);
  element.setProgressMax(10);
  CTraitementFichier dispatcher;
  dispatcher.setElement(&element);
  const int32_t result = dispatcher.extraction(sandbox.package(), sandbox.destination());
  check(result == 0 || result == 1, std::string("extraction in mode ") + mode + " gives neither 0 nor 1");
  sandbox.checkContained(mode);
  return 0;
}
