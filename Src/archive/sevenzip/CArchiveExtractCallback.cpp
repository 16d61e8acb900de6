#include "archive/sevenzip/CArchiveExtractCallback.h"

#include <cstdio>
#include <functional>

#include "archive/EntryName.h"
#include "archive/sevenzip/CArchiveOpenCallback.h"
#include "archive/sevenzip/CPropertyValue.h"
#include "archive/sevenzip/WideText.h"
#include "base/CMajElement.h"
#include "base/Log.h"
#include "fs/DirectoryTree.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace sevenzip {

namespace {

const char* askModeLabel(int32_t askExtractMode) {
  switch (askExtractMode) {
    case kAskExtract: return "Extracting  ";
    case kAskTest: return "Testing     ";
    case kAskSkip: return "Skipping    ";
    default: return "";
  }
}

const char* operationFailure(int32_t operationResult) {
  switch (operationResult) {
    case kUnsupportedMethod: return "Unsupported Method";
    case kDataError: return "Data Error";
    case kCrcError: return "CRC Failed";
    default: return "Unknown Error";
  }
}

}  // namespace

// Item texts go to standard output, with no line ends between them; with [Config] CONSOLE_TRACE=0,
// to the log instead, one line each, for hosts whose standard output is their own display.
void CArchiveExtractCallback::consoleTrace(const char* operation, const std::string& text) const {
  if (m_consoleTrace) {
    std::fputs(text.c_str(), stdout);
  } else {
    OND_LOG_INFO(operation, text);
  }
}

void CArchiveExtractCallback::Init(IInArchive* archive, const std::string& directory) {
  m_archive = CMyComPtr<IInArchive>(archive);
  m_directoryPath = directory;
  if (!m_directoryPath.empty() && !platform::isPathSeparator(m_directoryPath.back())) {
    m_directoryPath += platform::kPathSeparator;
  }
}

HRESULT CArchiveExtractCallback::QueryInterface(const GUID& iid, void** object) {
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword) {
    return answer(static_cast<ICryptoGetTextPassword*>(this), object);
  }
  return E_NOINTERFACE;
}

HRESULT CArchiveExtractCallback::SetTotal(uint64_t total) {
  m_total = total;
  return S_OK;
}

// A saved package's progress runs from 0 to 100 with the engine's; an unsaved one's jumps to its
// ceiling when the engine has done everything.
HRESULT CArchiveExtractCallback::SetCompleted(const uint64_t* completeValue) {
  if (!m_element || !completeValue) return S_OK;
  if (m_element->getSaved()) {
    m_element->setProgress(m_total == 0 ? 100 : static_cast<int32_t>(*completeValue * 100 / m_total));
  } else if (*completeValue == m_total) {
    m_element->setProgress(m_element->getProgressMax());
  }
  return S_OK;
}

HRESULT CArchiveExtractCallback::GetStream(uint32_t index, ISequentialOutStream** outStream, int32_t askExtractMode) {
  *outStream = nullptr;
  m_outFileStream.release();
  if (const HRESULT result = readItemPath(index); result != S_OK) return result;
  if (askExtractMode != kAskExtract) return S_OK;
  if (const HRESULT result = readItemDetails(index); result != S_OK) return result;
  // Nothing outside the destination, no device node, FIFO or socket.
  if (!entryname::admitted(itemKind(), m_itemPath)) return E_ABORT;
  createParentDirectories();
  m_diskPath = m_directoryPath + m_itemPath;
  if (m_isDirectory) {
    makeDirectoryPath(m_diskPath);
    return S_OK;
  }
  return openOutputFile(outStream);
}

HRESULT CArchiveExtractCallback::readProperty(uint32_t index, PROPID property, CPropertyValue& value) {
  return m_archive->GetProperty(index, property, value.out());
}

HRESULT CArchiveExtractCallback::readItemPath(uint32_t index) {
  CPropertyValue path(m_engine);
  if (const HRESULT result = readProperty(index, kpidPath, path); result != S_OK) return result;
  if (path.value().vt == VT_EMPTY) {
    m_itemPath = "[Content]";
  } else if (path.value().vt == VT_BSTR) {
    m_itemPath = platform::toNativeSeparators(toNarrow(path.value().bstrVal));
  } else {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CArchiveExtractCallback::readOptionalProperty(uint32_t index, PROPID property, VARTYPE type, bool& defined,
                                                      const std::function<void(const PROPVARIANT&)>& take) {
  CPropertyValue value(m_engine);
  if (const HRESULT result = readProperty(index, property, value); result != S_OK) return result;
  defined = value.value().vt == type;
  if (defined) {
    take(value.value());
  } else if (value.value().vt != VT_EMPTY) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CArchiveExtractCallback::readItemDetails(uint32_t index) {
  m_attributes = 0;
  m_isDirectory = false;
  bool directoryDefined = false;
  HRESULT result = readOptionalProperty(index, kpidAttrib, VT_UI4, m_attributesDefined,
                                        [this](const PROPVARIANT& value) { m_attributes = value.ulVal; });
  if (result == S_OK) {
    result = readOptionalProperty(index, kpidIsDir, VT_BOOL, directoryDefined,
                                  [this](const PROPVARIANT& value) { m_isDirectory = value.boolVal != 0; });
  }
  if (result == S_OK) {
    result = readOptionalProperty(index, kpidMTime, VT_FILETIME, m_timeDefined,
                                  [this](const PROPVARIANT& value) { m_modificationTime = value.filetime; });
  }
  return result;
}

// The stored Unix mode tells links and special files apart, when the archive has one.
entryname::EntryKind CArchiveExtractCallback::itemKind() const {
  if (m_isDirectory) return entryname::EntryKind::kDirectory;
  if (!m_attributesDefined || !(m_attributes & kAttributeUnixExtension)) return entryname::EntryKind::kFile;
  return entryname::kindOfUnixMode(m_attributes >> 16);
}

void CArchiveExtractCallback::createParentDirectories() const {
  const std::string::size_type separator = m_itemPath.rfind('/');
  if (separator != std::string::npos) makeDirectoryPath(m_directoryPath + m_itemPath.substr(0, separator));
}

HRESULT CArchiveExtractCallback::openOutputFile(ISequentialOutStream** outStream) {
  static const char* const kOperation = "CArchiveExtractCallback::GetStream";
  if (pathExists(m_diskPath)) {
    platform::setFileAttributes(m_diskPath, 0);
    if (!platform::deleteFile(m_diskPath)) {
      consoleTrace(kOperation, "ERROR: Can not delete output file " + logmsg::escaped(m_diskPath));
      return E_ABORT;
    }
  }
  CMyComPtr<COutFileStream> stream(new COutFileStream);
  if (!stream->create(m_diskPath)) {
    consoleTrace(kOperation, "can not open output file " + logmsg::escaped(m_diskPath));
    return E_ABORT;
  }
  m_outFileStream = stream;
  *outStream = stream.detach();
  return S_OK;
}

HRESULT CArchiveExtractCallback::PrepareOperation(int32_t askExtractMode) {
  m_extractMode = askExtractMode == kAskExtract;
  consoleTrace("CArchiveExtractCallback::PrepareOperation", askModeLabel(askExtractMode) + logmsg::escaped(m_itemPath));
  return S_OK;
}

HRESULT CArchiveExtractCallback::SetOperationResult(int32_t operationResult) {
  if (operationResult != kOperationOk)
    consoleTrace("CArchiveExtractCallback::SetOperationResult",
                 std::string("     ") + operationFailure(operationResult));
  if (m_outFileStream) {
    if (m_timeDefined) m_outFileStream->setModificationTime(m_modificationTime);
    if (const HRESULT closed = m_outFileStream->close(); closed != S_OK) return closed;
  }
  m_outFileStream.release();
  // A link comes out as a file holding its target, which must still stay inside the tree.
  if (operationResult == kOperationOk && m_extractMode && itemKind() == entryname::EntryKind::kSymbolicLink &&
      !entryname::linkStaysInside(m_itemPath, entryname::writtenLinkTarget(m_diskPath))) {
    return E_ABORT;
  }
  if (m_extractMode && m_attributesDefined) applyStoredAttributes();
  return operationResult == kOperationOk ? S_OK : E_FAIL;
}

// Windows attributes first (read-only is the one that means something here), then the Unix
// permission bits when the archive stores them, so that programs stay executable. A directory
// keeps the mode it was created with, or its own later items could not be written into it.
void CArchiveExtractCallback::applyStoredAttributes() const {
  platform::setFileAttributes(m_diskPath, m_attributes);
  if (!m_isDirectory && (m_attributes & kAttributeUnixExtension)) {
    platform::applyUnixMode(m_diskPath, m_attributes >> 16);
  }
}

HRESULT CArchiveExtractCallback::CryptoGetTextPassword(BSTR* password) {
  return refusePassword("CArchiveExtractCallback::CryptoGetTextPassword", password);
}

}  // namespace sevenzip
