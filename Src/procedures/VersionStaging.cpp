#include "procedures/VersionStaging.h"

#include <array>

#include "archive/CTraitementFichier.h"
#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "filemanager/CFileManager.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "platform/FreeSpace.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "procedures/FlagFile.h"
#include "procedures/PackageName.h"
#include "procedures/PackageSignature.h"

namespace ondravel::procedures {

namespace {
// Every step of a staging is logged under this name, as it always has been.
constexpr const char* kOperation = "CDownloadProc::extractVersion";
// The library's texts come in 1024-byte buffers; its configured path holds at most 1023 characters.
constexpr size_t kFileManagerBuffer = 1024;
constexpr size_t kFileManagerPathLength = kFileManagerBuffer - 1;
}  // namespace

VersionStaging::VersionStaging(const Settings& settings, const IndexCheck& index)
    : m_settings(settings), m_index(index) {}

std::string VersionStaging::storedPackagePath(const CMajElement* element) const {
  return ::storedPackagePath(m_settings.extract, packageName(element->getFileName(), m_settings.extractMode),
                             platform::childPath);
}

// The scratch zone is cleaned whatever the staging did, before its result is looked at.
bool VersionStaging::extractVersion(CMajElement* element) {
  OND_LOG_ENTRY(kOperation);
  const std::string scratch = platform::childPath(m_settings.extract, kMajDecomp);
  if (!makeDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> pb création zone3");
    return false;
  }
  bool staged = true;
  if (m_settings.extractMode != CInterConfiguration::kDoNothing) {
    const std::string stored = storedPackagePath(element);
    if (unpack(element, stored, scratch)) {
      const Staging staging = stageVersion(element, scratch);
      staged = staging == Staging::Staged;
      if (staging == Staging::Failed) dropStoredPackage(stored);
      if (staging == Staging::NotMoved) keepStoredPackage(stored);
    } else {
      staged = false;
    }
  }
  return cleanScratch(scratch) && staged;
}

bool VersionStaging::unpack(CMajElement* element, const std::string& stored, const std::string& scratch) {
  const std::string fetched = m_settings.fetchedPackage(element->getFileName());
  if (!element->getSaved() && (!moveFileReplacing(fetched, stored) || !packagesignature::moveAlong(fetched, stored))) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> le zip n'a pu être déplacé");
    return false;
  }
  CTraitementFichier unpacker(m_settings.unpackSettings());
  unpacker.setElement(element);
  if (unpacker.extraction(stored, scratch)) return true;
  if (!removeZoneFile(stored)) OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> suppression zip invalide");
  packagesignature::removeBeside(stored);
  OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> extraction");
  return false;
}

VersionStaging::Staging VersionStaging::stageVersion(CMajElement* element, const std::string& scratch) {
  if (!deleteFileFlag(m_settings.flagFile)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> Majdist.tmp non détruit");
    return Staging::Failed;
  }
  if (!targetHasRoom(scratch)) return Staging::NotMoved;
  if (!m_settings.fileManagerPath.empty())
    return stageThroughFileManager(element, scratch) ? Staging::Staged : Staging::Failed;
  if (const Staging placed = placeTree(element, scratch); placed != Staging::Staged) return placed;
  if (!createFileFlag(m_settings.flagFile, element->getName(), m_settings.targetFullPath)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> Création de MajDist.tmp échouée");
    return Staging::Failed;
  }
  return Staging::Staged;
}

// The target is emptied for a whole tree only once the tree is known to fit. A removal the staging
// refuses, or a record it cannot write, fails the version: the package is dropped, as one whose
// staging failed.
VersionStaging::Staging VersionStaging::placeTree(const CMajElement* element, const std::string& scratch) {
  const std::string& target = m_settings.target;
  const releaseindex::ReleaseIndex* index = m_index.index();
  const releaseindex::IndexedVersion* indexed = index ? index->find(element->getName()) : nullptr;
  if (indexed && !m_staged.prepare(target, *indexed)) return Staging::NotMoved;
  if (!moveDirectoryTree(scratch, target)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> déplacement zone3 vers zone4 râté : '" +
                                         logmsg::escaped(target) + "' : " + platform::lastErrorText());
    return Staging::NotMoved;
  }
  if (indexed && !m_staged.settle(target, *indexed)) return Staging::Failed;
  return Staging::Staged;
}

// A move within one file system renames the tree; onto another one it copies the tree, which must
// leave the reserve free there: refused before anything is written into the target.
bool VersionStaging::targetHasRoom(const std::string& scratch) const {
  const std::string& target = m_settings.target;
  if (platform::onSameFileSystem(scratch, target)) return true;
  uint64_t room = 0;
  const uint64_t tree = treeBytes(scratch);
  if (platform::leavesReserve(target, tree, room)) return true;
  OND_LOG_ERROR_REPORT(kOperation,
                       "Erreur extractVersion() -> place insuffisante dans zone4 '" + logmsg::escaped(target) +
                           "' : " + std::to_string(tree) + " octets à mettre en place, " + std::to_string(room) +
                           " octets libres (réserve de " + std::to_string(platform::kReservedBytes) + " octets)");
  return false;
}

// The library chooses the entry of the unpacked version it stages and places it in the target.
bool VersionStaging::stageThroughFileManager(CMajElement* element, const std::string& scratch) {
  CFileManager* fileManager = CFileManager::getInstance(m_settings.fileManagerPath.substr(0, kFileManagerPathLength));
  if (!fileManager) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> getInstance FileManager échouée");
    return false;
  }
  if (fileManager->initFileManager() != 0) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> initFileManager échouée");
    return false;
  }
  std::array<char, kFileManagerBuffer> logName{};
  fileManager->getNameLog(logName.data(), static_cast<int32_t>(logName.size()));
  logName.back() = '\0';
  OND_LOG_TRACE(kOperation,
                std::string("extractVersion() -> trace de FileManager disponible sous : ") + logName.data());
  std::array<char, kFileManagerBuffer> refName{};
  if (fileManager->getRefName(refName.data(), static_cast<int32_t>(refName.size())) != 0) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> getRefName échouée");
    return false;
  }
  refName.back() = '\0';
  const std::string& target = m_settings.target;
  const std::string sourceEntry = platform::childPath(scratch, refName.data());
  const std::string targetEntry = platform::childPath(target, refName.data());
  if (fileManager->prepareMaj(sourceEntry.c_str(), scratch.c_str(), targetEntry.c_str(), target.c_str()) != 0) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> déplacement zone3 vers zone4 râté");
    return false;
  }
  if (!createFileFlag(m_settings.flagFile, element->getName(), m_settings.targetFullPath)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> Création de MajDist.tmp échouée");
    return false;
  }
  return true;
}

// A package whose staging failed would be staged again, and fail again, at every later run: the
// next run downloads the version anew, so that a corrected publication reaches the host.
void VersionStaging::dropStoredPackage(const std::string& stored) {
  packagesignature::removeBeside(stored);
  if (removeZoneFile(stored)) {
    OND_LOG_WARN(kOperation, "extractVersion() -> mise en place échouée, paquet '" + logmsg::escaped(stored) +
                                 "' retiré de MajListe : la version sera téléchargée à nouveau");
  } else {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> suppression du paquet non mis en place '" +
                                         logmsg::escaped(stored) + "'");
  }
}

// The package unpacked and, with a key, was verified: the target directory is what failed (its
// room, its rights), so the next run stages the package again instead of downloading it.
void VersionStaging::keepStoredPackage(const std::string& stored) {
  OND_LOG_WARN(kOperation, "extractVersion() -> paquet '" + logmsg::escaped(stored) +
                               "' conservé dans MajListe : la prochaine exécution le met en "
                               "place sans le télécharger");
}

// Both steps are tried whatever happened before; a successful move has already taken the zone away.
bool VersionStaging::cleanScratch(const std::string& scratch) {
  if (!pathExists(scratch)) return true;
  bool cleaned = true;
  if (!purgeDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> purge Zone3");
    cleaned = false;
  }
  if (!removeEmptyDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> suppression Zone3");
    cleaned = false;
  }
  return cleaned;
}

}  // namespace ondravel::procedures
