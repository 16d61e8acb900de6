// ZIP unpacking of any bytes: CTraitementFichier::unzip into a destination of its own (the
// dispatcher's mode "zip" adds only its one-second pause), then the checks of the sandbox.
#include <unzip.h>

#include <string>

#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"

using fuzzsupport::check;

namespace {

// The entries the archive's directory declares, as minizip reads them; 0 when it does not open.
uLong declaredEntries(const std::string& path) {
  unzFile archive = unzOpen(path.c_str());
  if (!archive) return 0;
  unz_global_info info{};
  const uLong count = unzGetGlobalInfo(archive, &info) == UNZ_OK ? info.number_entry : 0;
  unzClose(archive);
  return count;
}

}  // namespace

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
  // An archive without entries leaves the progress where it was; one with entries, at its ceiling.
  const int32_t finished = declaredEntries(sandbox.package()) == 0 ? 3 : 10;
  const bool unpacked = unpacker.unzip(sandbox.package(), sandbox.destination());
  check(!unpacked || element.getProgress() == finished,
        "a finished unpacking leaves the progress elsewhere than its entries take it");
  check(element.getProgress() >= 3 && element.getProgress() <= 10, "progress outside its range");
  sandbox.checkContained("unzip");
  return 0;
}
