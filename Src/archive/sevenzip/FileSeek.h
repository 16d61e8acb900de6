#pragma once
// Seeking a C runtime file by the engine's origins (begin, current, end).
#include <cstdio>

#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

HRESULT seekFile(std::FILE* file, int64_t offset, uint32_t seekOrigin, uint64_t* newPosition);

}  // namespace sevenzip
