// The extraction dispatcher on any bytes with the real 7-Zip engine: mode "7z" (the 7z format
// only) or "auto" (7z, then RAR, then ZIP), into a destination of its own.
//
// Input: byte 0 (even: "7z", odd: "auto"), then the archive bytes.
#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* mode = (data[0] & 1) ? "auto" : "7z";
  const fuzzsupport::ExtractionSandbox sandbox("7z", data + 1, size - 1);
  CMajElement element;
  element.setSaved(data[0] & 2 ? 1 : 0);
  element.setProgressMax(10);
  UnpackSettings settings;
  settings.mode = mode;
  CTraitementFichier dispatcher(settings);
  dispatcher.setElement(&element);
  // A bool: the answer is one of two by its type; what the unpacking wrote is what is checked.
  dispatcher.extraction(sandbox.package(), sandbox.destination());
  sandbox.checkContained(mode);
  return 0;
}
