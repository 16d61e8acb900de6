#pragma once
// One property value filled by the engine; a string in it is freed by the engine's allocator.
#include "archive/sevenzip/SevenZipEngine.h"
#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

class CPropertyValue {
 public:
  explicit CPropertyValue(const SevenZipEngine& engine) : m_engine(engine) {}
  ~CPropertyValue() {
    if (m_value.vt == VT_BSTR) m_engine.freeString(m_value.bstrVal);
  }
  CPropertyValue(const CPropertyValue&) = delete;
  CPropertyValue& operator=(const CPropertyValue&) = delete;

  PROPVARIANT* out() { return &m_value; }
  const PROPVARIANT& value() const { return m_value; }

 private:
  const SevenZipEngine& m_engine;
  PROPVARIANT m_value{};
};

}  // namespace sevenzip
