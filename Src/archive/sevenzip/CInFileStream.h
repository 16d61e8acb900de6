#pragma once
// The archive file as the engine reads it: sequential reads, seeks and its size.
#include <string>

#include "archive/sevenzip/CMyUnknownImp.h"
#include "archive/sevenzip/SevenZipInterfaces.h"
#include "base/StdioFile.h"

namespace sevenzip {

class CInFileStream final : public IInStream, public IStreamGetSize, public CMyUnknownImp<CInFileStream> {
 public:
  CInFileStream() = default;
  // Opens an existing file for reading; false when it cannot be opened.
  bool open(const std::string& path);

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override { return addReference(); }
  ULONG Release() override { return releaseReference(); }
  HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;

 private:
  friend class CMyUnknownImp<CInFileStream>;
  virtual ~CInFileStream() = default;

  StdioFile m_file;
  uint64_t m_size = 0;
};

}  // namespace sevenzip
