#pragma once
// One output file written by the engine, created anew (an existing file is replaced).
#include <string>

#include "archive/sevenzip/CMyUnknownImp.h"
#include "archive/sevenzip/SevenZipInterfaces.h"
#include "base/StdioFile.h"

namespace sevenzip {

class COutFileStream final : public IOutStream, public CMyUnknownImp<COutFileStream> {
 public:
  COutFileStream() = default;
  // Creates the file, replacing an existing one; false when it cannot be created.
  bool create(const std::string& path);
  // Sets the last-write time after the data written so far (nothing is written after it).
  bool setModificationTime(const FILETIME& time);
  HRESULT close();

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override { return addReference(); }
  ULONG Release() override { return releaseReference(); }
  HRESULT Write(const void* data, uint32_t size, uint32_t* processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) override;
  HRESULT SetSize(uint64_t newSize) override;

 private:
  friend class CMyUnknownImp<COutFileStream>;
  virtual ~COutFileStream() = default;

  StdioFile m_file;
  std::string m_path;
};

}  // namespace sevenzip
