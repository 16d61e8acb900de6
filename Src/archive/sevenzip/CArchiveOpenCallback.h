#pragma once
// Answers the engine while it opens an archive; it has no password to give, so an archive whose
// headers are encrypted cannot be opened.
#include "archive/sevenzip/CMyUnknownImp.h"
#include "archive/sevenzip/SevenZipInterfaces.h"

namespace sevenzip {

class CArchiveOpenCallback final : public IArchiveOpenCallback,
                                   public ICryptoGetTextPassword,
                                   public CMyUnknownImp<CArchiveOpenCallback> {
 public:
  CArchiveOpenCallback() = default;

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override { return addReference(); }
  ULONG Release() override { return releaseReference(); }
  HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) override;
  HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override;

 private:
  friend class CMyUnknownImp<CArchiveOpenCallback>;
  ~CArchiveOpenCallback() = default;
};

// Both callbacks refuse a password the same way: the engine is told to abort.
HRESULT refusePassword(const char* operation, BSTR* password);

}  // namespace sevenzip
