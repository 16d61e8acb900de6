/*
 * Unpacks an archive by trying format handlers in turn until one succeeds. Each attempt loads its
 * own engine, creates the handler, bounds its memory, opens the file, checks what the items
 * declare and only then extracts. A failing step logs its reason and ends the attempt, and un7z
 * adds a closing line when no format worked. Attempts share nothing but the settings, the element
 * and the destination directory.
 */
#include "archive/sevenzip/SevenZipUnpacker.h"

#include "archive/UnpackBounds.h"
#include "archive/sevenzip/CArchiveExtractCallback.h"
#include "archive/sevenzip/CArchiveOpenCallback.h"
#include "archive/sevenzip/CInFileStream.h"
#include "archive/sevenzip/CMyUnknownImp.h"
#include "archive/sevenzip/DecoderMemory.h"
#include "archive/sevenzip/ItemBounds.h"
#include "archive/sevenzip/SevenZipEngine.h"
#include "base/Log.h"

using namespace sevenzip;

namespace {

// As the item count, together with a null index list, this asks the engine for the whole archive.
constexpr uint32_t kAllItems = 0xFFFFFFFF;

}  // namespace

bool SevenZipUnpacker::un7z(const std::string& archivePath, const std::string& destination) {
  OND_LOG_ENTRY("CTraitementFichier::un7z");
  if (extract7z(archivePath, destination, CLSID_Format7z)) return true;
  // Any mode other than exactly "auto" stops after the 7z format.
  if (m_settings.mode != "auto") {
    OND_LOG_ERROR_REPORT("CTraitementFichier::un7z",
                         "un7z : Ouverture fichier 7z '" + logmsg::escaped(archivePath) + "' impossible...");
    return false;
  }
  if (extract7z(archivePath, destination, CLSID_FormatRar)) return true;
  if (extract7z(archivePath, destination, CLSID_FormatZip)) return true;
  OND_LOG_ERROR_REPORT("CTraitementFichier::un7z",
                       "un7z : Ouverture fichier '" + logmsg::escaped(archivePath) + "' en mode AUTO impossible...");
  return false;
}

bool SevenZipUnpacker::extract7z(const std::string& archivePath, const std::string& destination,
                                 const GUID& formatClass) {
  static const char* const kOperation = "CTraitementFichier::extract7z";
  OND_LOG_ENTRY(kOperation);
  // Declared first so that it is freed last, after every object of the engine is gone.
  SevenZipEngine engine;
  if (!engine.load(m_settings.sevenZipLibrary)) {
    OND_LOG_ERROR_REPORT(kOperation, engine.error());
    return false;
  }
  // Locals are destroyed in reverse order, so the callbacks and the file stream give up their
  // references before the archive does, and the library goes last.
  CMyComPtr<IInArchive> archive;
  if (engine.createObject(formatClass, IID_IInArchive, archive.receive()) != S_OK || !archive) {
    OND_LOG_ERROR_REPORT(kOperation, "Can not get class object");
    return false;
  }
  // Must come before Open, since opening may already decode compressed headers.
  if (!boundDecoderMemory(*archive.get(), unpackbounds::sevenZipMemoryBytes(m_settings.limits), kOperation))
    return false;
  // A new object starts with a count of 0 and the pointer raises it to 1. Without that reference,
  // the engine's first AddRef and Release pair would delete the stream while it is still in use
  // here.
  CMyComPtr<CInFileStream> archiveFile(new CInFileStream);
  if (!archiveFile->open(archivePath)) {
    OND_LOG_ERROR_REPORT(kOperation, "Can not open archive file");
    return false;
  }
  CMyComPtr<CArchiveOpenCallback> openCallback(new CArchiveOpenCallback);
  if (archive->Open(archiveFile.get(), nullptr, openCallback.get()) != S_OK) {
    OND_LOG_ERROR_REPORT(kOperation, "Can not open archive");
    return false;
  }
  // Item properties can be read only once the archive is open, and a refusal here comes before
  // anything is written.
  if (!admitsItems(engine, *archive.get(), destination, m_settings.limits, kOperation)) return false;
  CMyComPtr<CArchiveExtractCallback> extractCallback(new CArchiveExtractCallback(engine, m_settings.consoleTrace));
  extractCallback->Init(archive.get(), destination);
  if (m_element) extractCallback->setElement(m_element);
  // The 0 is the test mode flag: items are really extracted, not just verified.
  if (archive->Extract(nullptr, kAllItems, 0, extractCallback.get()) != S_OK) {
    OND_LOG_ERROR_REPORT(kOperation, "Extract Error");
    return false;
  }
  return true;
}
