/*
 * Limits decoder memory by setting one property on the format handler, reached by asking the
 * archive object for its ISetProperties side. The smart pointer releases that interface on each
 * way out.
 */
#include "archive/sevenzip/DecoderMemory.h"

#include <string>

#include "archive/sevenzip/CMyUnknownImp.h"
#include "base/Log.h"

namespace sevenzip {

bool boundDecoderMemory(IInArchive& archive, uint64_t bytes, const char* operation) {
  CMyComPtr<ISetProperties> properties;
  if (archive.QueryInterface(IID_ISetProperties, properties.receive()) != S_OK || !properties) return true;
  const wchar_t* const names[] = {L"memuse"};
  PROPVARIANT value{};
  value.vt = VT_UI8;
  value.uhVal = bytes;
  // Names and values are parallel arrays, and the count of 1 covers both.
  const HRESULT result = properties->SetProperties(names, &value, 1);
  if (result == S_OK) return true;
  OND_LOG_ERROR_REPORT(operation, "Décompression refusée : le moteur 7-Zip n'accepte pas la borne mémoire de " +
                                      std::to_string(bytes) + " octets (" + std::to_string(result) + ")");
  return false;
}

}  // namespace sevenzip
