#include "archive/CTraitementFichier.h"

#include <utility>

#include "archive/EntryName.h"
#include "archive/RarUnpacker.h"
#include "archive/ZipUnpacker.h"
#include "archive/sevenzip/SevenZipUnpacker.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "platform/FileSystem.h"
#include "platform/Sleep.h"
#include "platform/ZoneFile.h"

namespace {
constexpr const char* kMerge = "CTraitementFichier::merge";
constexpr const char* kExtraction = "CTraitementFichier::extraction";
}  // namespace

CTraitementFichier::CTraitementFichier(UnpackSettings settings) : m_settings(std::move(settings)) {
  OND_LOG_ENTRY("CTraitementFichier::CTraitementFichier");
}

CTraitementFichier::~CTraitementFichier() { OND_LOG_ENTRY("CTraitementFichier::~CTraitementFichier"); }

bool CTraitementFichier::extraction(const std::string& archivePath, const std::string& destination) {
  OND_LOG_ENTRY(kExtraction);
  const std::string target = destination.substr(0, entryname::kPathBufferSize - 1);
  const std::string& mode = m_settings.mode;
  if (mode == "zip") {
    const bool result = unzip(archivePath, target);
    pauseAfterUnpacking();
    return result;
  }
  const bool sevenZip = mode == "7z" || mode == "auto";
  if (mode != "rar" && !sevenZip) return true;
  // unzip checks this itself; the other unpackers would write overlapping entries of a ZIP.
  if (!ZipUnpacker::admitsEntryLayout(archivePath, kExtraction)) return false;
  return sevenZip ? un7z(archivePath, target) : unrar(archivePath, target);
}

void CTraitementFichier::pauseAfterUnpacking() const {
  if (m_settings.pauseMs == 0) return;
  OND_LOG_INFO(kExtraction, "Pause de " + std::to_string(m_settings.pauseMs) + " ms après la décompression");
  platform::sleepMs(m_settings.pauseMs);
}

bool CTraitementFichier::unzip(const std::string& archivePath, const std::string& destination) {
  return ZipUnpacker(m_element, m_settings.limits, m_settings.unpackThreads).unzip(archivePath, destination);
}

bool CTraitementFichier::unrar(const std::string& archivePath, const std::string& destination) {
  return RarUnpacker(m_element, m_settings.limits).unrar(archivePath, destination);
}

bool CTraitementFichier::un7z(const std::string& archivePath, const std::string& destination) {
  return SevenZipUnpacker(m_element, m_settings).un7z(archivePath, destination);
}

bool CTraitementFichier::mymkdir(const std::string& entryName, const std::string& baseDirectory) {
  return ZipUnpacker::mymkdir(entryName, baseDirectory);
}

namespace {

bool closePackage(StdioFile& package) {
  if (closeStdioFile(package)) return true;
  OND_LOG_ERROR_REPORT(kMerge, "merge: Erreur fermeture fichier");
  return false;
}

}  // namespace

bool CTraitementFichier::merge(const std::string& packagePath, const std::string& partPath, bool firstPart) {
  OND_LOG_ENTRY(kMerge);
  // The first part is the package's beginning whole: moved into its place rather than copied
  // where both lie on one file system; into a free place where it can, since a rename that
  // replaces a file makes ext4 write the part out at once, and the next save of the state file
  // would wait for all of it to reach the disk.
  uint64_t partSize = 0;
  if (firstPart && platform::zoneFileSize(partPath, partSize) && platform::renameIntoFreePlace(partPath, packagePath))
    return true;
  StdioFile package(
      platform::openZoneStream(packagePath, firstPart ? platform::ZoneAccess::Write : platform::ZoneAccess::Append));
  if (!package) {
    OND_LOG_ERROR_REPORT(kMerge, "merge : Impossible d'ouvrir en écriture le fichier '" + packagePath + "'");
    return false;
  }
  StdioFile part = openStdioFile(partPath, "rb");
  if (!part) {
    OND_LOG_ERROR_REPORT(kMerge, "merge : Impossible d'ouvrir en lecture le fichier '" + partPath + "'");
    closePackage(package);
    return false;
  }
  if (firstPart && platform::renameOver(partPath, packagePath)) return closePackage(package);
  switch (platform::appendStream(part.get(), package.get())) {
    case platform::AppendResult::Appended: break;
    case platform::AppendResult::WriteFailed:
      OND_LOG_ERROR_REPORT(kMerge, "merge: Erreur ecriture fichier");
      return false;
    // A read error also ends the copy: the part was not copied whole.
    case platform::AppendResult::ReadFailed:
      OND_LOG_ERROR_REPORT(kMerge, "merge : Erreur lecture fichier '" + partPath + "'");
      return false;
  }
  part.reset();
  return closePackage(package);
}
