/*
 * Maps the engine's seek origins to those of the C runtime, moves the file and reports where it
 * ended up.
 */
#include "archive/sevenzip/FileSeek.h"

namespace sevenzip {

static_assert(sizeof(long) == sizeof(int64_t), "file offsets of the C runtime are 64-bit here");

HRESULT seekFile(std::FILE* file, int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  int whence;
  switch (seekOrigin) {
    case kSeekSet: whence = SEEK_SET; break;
    case kSeekCurrent: whence = SEEK_CUR; break;
    case kSeekEnd: whence = SEEK_END; break;
    default: return E_INVALIDARG;
  }
  if (std::fseek(file, static_cast<long>(offset), whence) != 0) return E_FAIL;
  // fseek tells only success or failure, so the resulting position, counted from the start, is
  // asked for separately.
  const long position = std::ftell(file);
  if (position < 0) return E_FAIL;
  if (newPosition) *newPosition = static_cast<uint64_t>(position);
  return S_OK;
}

}  // namespace sevenzip
