/*
 * Gives the engine a writable, seekable file to unpack one item into. The order is create, then
 * writes, seeks and resizing, then setModificationTime, then close. The path is kept beside the
 * handle because the time is set by path, while everything else goes through the handle.
 */
#include "archive/sevenzip/COutFileStream.h"

#include "archive/sevenzip/FileSeek.h"
#include "platform/FileSystem.h"
#include "platform/ZoneFile.h"

namespace sevenzip {

bool COutFileStream::create(const std::string& path) {
  m_path = path;
  m_file = StdioFile(platform::openZoneStream(path, platform::ZoneAccess::Write));
  return m_file != nullptr;
}

bool COutFileStream::setModificationTime(const FILETIME& time) {
  // Flushes first: data still buffered would otherwise reach the file after the time is set and
  // change it again.
  if (!m_file || std::fflush(m_file.get()) != 0) return false;
  // Joins the two halves into one 64-bit count: high 1 and low 2 give 0x100000002.
  return platform::setLastWriteTime(m_path, (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

HRESULT COutFileStream::close() {
  if (!m_file) return S_OK;
  return closeStdioFile(m_file) ? S_OK : E_FAIL;
}

HRESULT COutFileStream::QueryInterface(const GUID& iid, void** object) {
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IOutStream) return answer(static_cast<IOutStream*>(this), object);
  return E_NOINTERFACE;
}

HRESULT COutFileStream::Write(const void* data, uint32_t size, uint32_t* processedSize) {
  const size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, m_file.get());
  if (processedSize) *processedSize = static_cast<uint32_t>(written);
  // Unlike a short read, a short write is a failure.
  return written == size ? S_OK : E_FAIL;
}

HRESULT COutFileStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  return seekFile(m_file.get(), offset, seekOrigin, newPosition);
}

HRESULT COutFileStream::SetSize(uint64_t newSize) {
  return platform::resizeZoneStream(m_file.get(), newSize) ? S_OK : E_FAIL;
}

}  // namespace sevenzip
