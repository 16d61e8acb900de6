/*
 * Serves an archive file to the engine through one C runtime handle. The size is measured once, in
 * open, by seeking to the end and back to the start, and GetSize later answers from that stored
 * value. Read and Seek use the handle directly, so open must have succeeded first.
 */
#include "archive/sevenzip/CInFileStream.h"

#include "archive/sevenzip/FileSeek.h"

namespace sevenzip {

bool CInFileStream::open(const std::string& path) {
  m_file = openStdioFile(path, "rb");
  if (!m_file) return false;
  uint64_t end = 0;
  if (seekFile(m_file.get(), 0, kSeekEnd, &end) != S_OK || seekFile(m_file.get(), 0, kSeekSet, nullptr) != S_OK) {
    m_file.reset();
    return false;
  }
  m_size = end;
  return true;
}

HRESULT CInFileStream::QueryInterface(const GUID& iid, void** object) {
  *object = nullptr;
  // The object has two IUnknown bases; IID_IUnknown is answered with the IInStream side, so that
  // it gives the same pointer each time.
  if (iid == IID_IUnknown || iid == IID_IInStream) return answer(static_cast<IInStream*>(this), object);
  if (iid == IID_IStreamGetSize) return answer(static_cast<IStreamGetSize*>(this), object);
  return E_NOINTERFACE;
}

HRESULT CInFileStream::Read(void* data, uint32_t size, uint32_t* processedSize) {
  const size_t read = size == 0 ? 0 : std::fread(data, 1, size, m_file.get());
  if (processedSize) *processedSize = static_cast<uint32_t>(read);
  // Reaching the end of the file is no error: the result is S_OK with processedSize below size,
  // down to 0.
  return std::ferror(m_file.get()) ? E_FAIL : S_OK;
}

HRESULT CInFileStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  return seekFile(m_file.get(), offset, seekOrigin, newPosition);
}

HRESULT CInFileStream::GetSize(uint64_t* size) {
  *size = m_size;
  return S_OK;
}

}  // namespace sevenzip
