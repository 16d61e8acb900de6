#pragma once
// The unpacking bounds (archive/UnpackBounds.h) applied to an archive the engine has opened,
// before anything is extracted: the sizes its items declare, and the dictionary each item's
// coders declare in its method, which the engine's decoders allocate whole.
#include <string>

#include "archive/UnpackBounds.h"
#include "archive/sevenzip/SevenZipEngine.h"
#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

// True when every bound admits the archive; a refusal is logged under operation. An item whose
// properties cannot be read is left to the extraction, which says why.
SEVENZIP_CALLS_ENGINE bool admitsItems(const SevenZipEngine& engine, IInArchive& archive,
                                       const std::string& destination, const unpackbounds::Limits& limits,
                                       const char* operation);

}  // namespace sevenzip
