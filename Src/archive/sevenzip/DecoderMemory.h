#pragma once
// The memory the engine's decoders may take for one archive. A multi-threaded LZMA2 decoder holds
// whole blocks of its output, so that a 150 KB archive of a gibibyte of zeros takes a gibibyte,
// whatever its dictionary. The handler's "memuse" property bounds what its decoders hold: they then
// run with fewer threads, down to one, whose memory is the dictionary (bounded by UnpackBounds).
#include <cstdint>

#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

// Bounds the decoders of archive, before it is opened, to bytes. False, logged under operation,
// when the handler refuses the bound; true for a handler that takes no properties.
SEVENZIP_CALLS_ENGINE bool boundDecoderMemory(IInArchive& archive, uint64_t bytes, const char* operation);

}  // namespace sevenzip
