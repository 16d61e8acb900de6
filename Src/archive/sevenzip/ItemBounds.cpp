/*
 * Walks the items of an opened archive once, checking each item's declared dictionary on the way
 * and adding up the declared sizes. The first refused dictionary ends the walk; the total is
 * checked against the limits and the destination only after the last item. Values read from the
 * engine pass through CPropertyValue, which frees their strings.
 */
#include "archive/sevenzip/ItemBounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "archive/UnpackBounds.h"
#include "archive/sevenzip/CPropertyValue.h"
#include "archive/sevenzip/WideText.h"

namespace sevenzip {

namespace {

SEVENZIP_CALLS_ENGINE uint64_t itemSize(const SevenZipEngine& engine, IInArchive& archive, uint32_t index) {
  CPropertyValue size(engine);
  // A size that is unreadable or of another type counts as 0 and so adds nothing to the total.
  if (archive.GetProperty(index, kpidSize, size.out()) != S_OK) return 0;
  if (size.value().vt == VT_UI8) return size.value().uhVal;
  if (size.value().vt == VT_UI4) return size.value().ulVal;
  return 0;
}

SEVENZIP_CALLS_ENGINE std::string itemMethods(const SevenZipEngine& engine, IInArchive& archive, uint32_t index) {
  CPropertyValue method(engine);
  if (archive.GetProperty(index, kpidMethod, method.out()) != S_OK || method.value().vt != VT_BSTR) return "";
  return toNarrow(method.value().bstrVal);
}

}  // namespace

bool admitsItems(const SevenZipEngine& engine, IInArchive& archive, const std::string& destination,
                 const unpackbounds::Limits& limits, const char* operation) {
  uint32_t count = 0;
  if (archive.GetNumberOfItems(&count) != S_OK) return true;
  uint64_t unpackedSize = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const std::string methods = itemMethods(engine, archive, index);
    if (!unpackbounds::admitsDictionary(unpackbounds::declaredDictionary(methods), methods, limits, operation))
      return false;
    // The sum stops at the maximum instead of wrapping: with a total 10 below it, an item of 25
    // adds only 10, where plain addition would give 14 and pass as tiny.
    unpackedSize += std::min(itemSize(engine, archive, index), std::numeric_limits<uint64_t>::max() - unpackedSize);
  }
  return unpackbounds::admitsUnpackedSize(unpackedSize, destination, limits, operation);
}

}  // namespace sevenzip
