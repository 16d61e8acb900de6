#pragma once
// Answers the engine while it extracts an archive: creates the output directories and files below
// the destination, applies the stored times and attributes, prints the console trace of each item
// and advances the version's unpacking progress. It has no password to give.
#include <cstdint>
#include <functional>
#include <string>

#include "archive/EntryName.h"
#include "archive/sevenzip/CMyUnknownImp.h"
#include "archive/sevenzip/COutFileStream.h"
#include "archive/sevenzip/SevenZipEngine.h"
#include "archive/sevenzip/SevenZipInterfaces.h"

class CMajElement;

namespace sevenzip {

class CPropertyValue;

class CArchiveExtractCallback final : public IArchiveExtractCallback,
                                      public ICryptoGetTextPassword,
                                      public CMyUnknownImp<CArchiveExtractCallback> {
 public:
  // Strings the archive hands over are freed through the engine, which outlives the callback.
  // consoleTrace: the item trace goes to standard output, else to the log.
  CArchiveExtractCallback(const SevenZipEngine& engine, bool consoleTrace)
      : m_engine(engine), m_consoleTrace(consoleTrace) {}

  // The destination directory gets a trailing separator when it is not empty and has none.
  void Init(IInArchive* archive, const std::string& directory);
  void setElement(CMajElement* element) { m_element = element; }

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override { return addReference(); }
  ULONG Release() override { return releaseReference(); }
  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t* completeValue) override;
  // An item that entryname::admitted refuses (a ".." element, a device node, FIFO or socket)
  // aborts the extraction before anything of it is created.
  HRESULT GetStream(uint32_t index, ISequentialOutStream** outStream, int32_t askExtractMode) override;
  HRESULT PrepareOperation(int32_t askExtractMode) override;
  // An item that did not come out whole (unsupported method, data or CRC error) fails the whole
  // extraction: a version with a damaged file is never staged. So does a link item (written as a
  // file holding its target) whose target leaves the tree.
  HRESULT SetOperationResult(int32_t operationResult) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override;

 private:
  friend class CMyUnknownImp<CArchiveExtractCallback>;
  ~CArchiveExtractCallback() = default;

  void consoleTrace(const char* operation, const std::string& text) const;
  SEVENZIP_CALLS_ENGINE HRESULT readProperty(uint32_t index, PROPID property, CPropertyValue& value);
  // A property an item may lack: given to take when it has its type, defined telling which; an
  // empty one leaves defined false, any other type fails.
  HRESULT readOptionalProperty(uint32_t index, PROPID property, VARTYPE type, bool& defined,
                               const std::function<void(const PROPVARIANT&)>& take);
  HRESULT readItemPath(uint32_t index);
  HRESULT readItemDetails(uint32_t index);
  entryname::EntryKind itemKind() const;
  void createParentDirectories() const;
  HRESULT openOutputFile(ISequentialOutStream** outStream);
  void applyStoredAttributes() const;

  const SevenZipEngine& m_engine;
  const bool m_consoleTrace;
  CMyComPtr<IInArchive> m_archive;
  std::string m_directoryPath;  // ends with a separator
  std::string m_itemPath;       // separators turned into '/'
  std::string m_diskPath;
  bool m_extractMode = false;
  FILETIME m_modificationTime{};
  uint32_t m_attributes = 0;
  bool m_isDirectory = false;
  bool m_attributesDefined = false;
  bool m_timeDefined = false;
  uint64_t m_total = 0;
  CMajElement* m_element = nullptr;
  CMyComPtr<COutFileStream> m_outFileStream;
};

}  // namespace sevenzip
