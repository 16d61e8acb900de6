#include "archive/sevenzip/CArchiveOpenCallback.h"

#include "base/Log.h"

namespace sevenzip {

HRESULT refusePassword(const char* operation, BSTR* password) {
  if (password) *password = nullptr;
  OND_LOG_DEBUG(operation, "Password is not defined");
  return E_ABORT;
}

HRESULT CArchiveOpenCallback::QueryInterface(const GUID& iid, void** object) {
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword) {
    return answer(static_cast<ICryptoGetTextPassword*>(this), object);
  }
  return E_NOINTERFACE;
}

HRESULT CArchiveOpenCallback::SetTotal(const uint64_t*, const uint64_t*) { return S_OK; }

HRESULT CArchiveOpenCallback::SetCompleted(const uint64_t*, const uint64_t*) { return S_OK; }

HRESULT CArchiveOpenCallback::CryptoGetTextPassword(BSTR* password) {
  return refusePassword("CArchiveOpenCallback::CryptoGetTextPassword", password);
}

}  // namespace sevenzip
