// ZIP unpacking of any bytes: CTraitementFichier::unzip into a destination of its own (the
// dispatcher's mode "zip" adds only its one-second pause), then the checks of the sandbox.
#include <unzip.h>

#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"

using fuzzsupport::check;

namespace {
// The entries the archive's central directory declares, as the unpacker reads them; 0 for an
// archive minizip does not open.
uLong declaredEntries(const std::string& package) {
  unzFile archive = unzOpen(package.c_str());
  if (!archive) return 0;
  unz_global_info info{};
  const uLong entries = unzGetGlobalInfo(archive, &info) == UNZ_OK ? info.number_entry : 0;
  unzClose(archive);
  return entries;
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
  // A bool: the answer is one of two by its type.
  const bool unpacked = unpacker.unzip(sandbox.package(), sandbox.destination());
  // An archive without entries has nothing to unpack: the progress stays where it was.
  const int32_t finished = declaredEntries(sandbox.package()) > 0 ? 10 : 3;
  check(!unpacked || element.getProgress() == finished, "a finished unpacking leaves the progress elsewhere");
  check(element.getProgress() >= 3 && element.getProgress() <= 10, "progress outside its range");
  sandbox.checkContained("unzip");
  return 0;
}
