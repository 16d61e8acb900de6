// ZIP unpacking of any bytes: CTraitementFichier::unzip into a destination of its own (the
// dispatcher's mode "zip" adds only its one-second pause), then the checks of the sandbox.
#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzsupport::ExtractionSandbox sandbox("zip", data, size);
  CMajElement element;
  element.setProgressMax(10);
  element.setProgress(3);
  CTraitementFichier unpacker;
  unpacker.setElement(&element);
  // A bool: the answer is one of two by its type.
  const bool unpacked = unpacker.unzip(sandbox.package(), sandbox.destination());
  check(!unpacked || element.getProgress() == 10, "a finished unpacking leaves the progress below its ceiling");
  check(element.getProgress() >= 3 && element.getProgress() <= 10, "progress outside its range");
  sandbox.checkContained("unzip");
  return 0;
}
