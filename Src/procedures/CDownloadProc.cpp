#include "procedures/CDownloadProc.h"

#include <array>
#include <cstdio>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "base/StopFlag.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "config/StopPoint.h"
#include "filemanager/CFileManager.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "http/PartResume.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/RealPath.h"
#include "platform/ZoneFile.h"
#include "procedures/Agents.h"
#include "procedures/PackageName.h"
#include "procedures/PackageSignature.h"
#include "signature/MinisignSignature.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

namespace {
// File-list lines are read in pieces of at most this many characters; a file URL fits in as many.
constexpr size_t kFileLinePiece = 1023;
constexpr size_t kMaxUrlLength = 1023;
constexpr size_t kLineCapacity = 1024;
// A local copy moves the progress from 0 to this value; the unpacking takes it on to 100.
constexpr int32_t kCopyProgressShare = 70;
constexpr int32_t kLocalProgressMax = 100;
// The library's texts come in 1024-byte buffers; its configured path holds at most 1023 characters.
constexpr size_t kFileManagerBuffer = 1024;
constexpr size_t kFileManagerPathLength = kFileManagerBuffer - 1;
// A version that failed without a code of a request: its package could not be copied, joined or
// staged.
constexpr Outcome kNotStaged = Outcome::failure(code::kVersionFailed);

// A state save that failed ends the version, published: what it did not record, a later run could
// not resume from.
Outcome stateNotSaved() {
  constexpr Outcome kStateNotSaved = Outcome::failure(code::kStateNotSaved);
  CErreur::getInstance()->publish(kStateNotSaved);
  return kStateNotSaved;
}

// dir + separator + name, adding the separator only when dir does not end with one.
std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && platform::isPathSeparator(directory.back())) return directory + name;
  return platform::childPath(directory, name);
}

// The package's place in the store: the working directory, "MajListe", the package name, each pair
// of parts joined by `join`.
template <typename Join>
std::string storedPackagePath(const std::string& extract, const std::string& package, Join join) {
  return join(join(extract, kMajListe), package);
}

// As the unpackers get it and log it: a separator between every two parts.
std::string storedPackagePath(const CMajElement* element) {
  const std::string extract = str(CInterConfiguration::getInstance()->getExtract());
  return storedPackagePath(extract, packageName(element), platform::childPath);
}

// A link out of the local source could lead to a file that others may not read: it is never
// copied into the store, where they might (logged; the copy then fails).
bool staysInLocalSource(const std::string& source, const std::string& localDirectory) {
  if (platform::isSameOrAncestor(platform::resolvedPath(localDirectory), platform::resolvedPath(source))) return true;
  OND_LOG_ERROR_REPORT("CDownloadProc::getFileListToDownload", "Erreur getFileListToDownload() -> le paquet local '" +
                                                                   logmsg::escaped(source) + "' mène hors de '" +
                                                                   logmsg::escaped(localDirectory) + "' : refusé");
  return false;
}

// What the unpackers are held to, as the configuration holds it when the version is unpacked.
UnpackSettings unpackSettings(const CInterConfiguration& configuration, const std::string& mode) {
  UnpackSettings settings;
  settings.mode = mode;
  settings.sevenZipLibrary = configuration.getSevenZipLibrary();
  settings.consoleTrace = configuration.getConsoleTrace();
  settings.limits.maxUnpackedMb = configuration.getMaxUnpackedMb();
  settings.limits.sevenZipMaxDictionaryMb = configuration.getSevenZipMaxDictionaryMb();
  return settings;
}

platform::CopyProgress copyProgressRoutine(uint64_t totalSize, uint64_t transferred, void* userData) {
  const int32_t percent =
      totalSize == 0 ? 0
                     : static_cast<int32_t>(static_cast<double>(transferred) / static_cast<double>(totalSize) * 100.0);
  const int32_t value = percent * kCopyProgressShare / 100;
  if (userData) static_cast<CMajElement*>(userData)->setProgress(value);
  return getStopFlag() ? platform::CopyProgress::Cancel : platform::CopyProgress::Continue;
}
}  // namespace

CDownloadProc::CDownloadProc() : m_traitementFichier(std::make_unique<CTraitementFichier>()) {
  OND_LOG_ENTRY("CDownloadProc::CDownloadProc");
}

CDownloadProc::~CDownloadProc() { OND_LOG_ENTRY("CDownloadProc::~CDownloadProc"); }

// ---------------------------------------------------------------------------------------------
// One version: fetch, confirm, stage

Outcome CDownloadProc::downloadVersion(AgentClient& client, CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::downloadVersion";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  erreur->publish(Outcome::success());
  if (!getFileListToDownload(client, element).ok()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur downloadVersion()");
    return erreur->publishFirst(Outcome::failure(code::kVersionFailed));
  }
  const Transfer confirmation = isValidVersion(client, element);
  if (!confirmation.received) OND_LOG_WARN(kOperation, "downloadVersion() -> confirmation");
  // The version counts as staged, yet the confirmation's outcome is the version's (and may end the
  // run). A local confirmation that publishes nothing leaves the kOk the version started from: a
  // local version's copy and staging publish no code.
  return confirmation.published ? confirmation.outcome : Outcome::success();
}

CHttp::Transfer CDownloadProc::isValidVersion(AgentClient& client, CMajElement* element) {
  OND_LOG_ENTRY("CDownloadProc::isValidVersion");
  std::string answerPath;
  return client.fetch(agents::kConfirmation, answerPath, element->getName().c_str());
}

Outcome CDownloadProc::getFileListToDownload(AgentClient& client, CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::getFileListToDownload";
  OND_LOG_ENTRY(kOperation);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  if (configuration->isInternet()) {
    std::string answerPath;
    const Transfer list = client.fetch(agents::kFileList, answerPath, element->getName().c_str());
    if (!list.received) return list.outcome;
    const std::string package = configuration->getZipFile(element->getFileName());
    if (packagesignature::enabled()) {
      const Outcome signature = fetchSignature(client, element, package);
      if (!signature.ok()) {
        removeFile(answerPath);
        return signature;
      }
    }
    const Outcome files = traiteFichier(client, element, answerPath);
    if (!files.ok()) return files;
    const Outcome verified = packagesignature::verify(package, element, m_predecessor, code::kVersionFailed);
    if (!verified.ok()) return verified;
    if (!extractVersion(element)) {
      OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> pb extraction");
      return kNotStaged;
    }
    return Outcome::success();
  }
  const std::string localDirectory = str(configuration->getPathUpdateLocal());
  const std::string source = localDirectory + packageName(element);
  // A local copy adds no separator after a part that already ends with one.
  const std::string destination = storedPackagePath(str(configuration->getExtract()), packageName(element), joined);
  element->setSaved(1);
  element->setProgressMax(kLocalProgressMax);
  element->setProgress(0);
  if (!storeHasRoom(source, destination)) return kNotStaged;
  if (!staysInLocalSource(source, localDirectory) || !copyFileWithProgress(source, destination, element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> pb copie");
    return kNotStaged;
  }
  // The store is ours: a package copied from a read-only depot must stay deletable, or a damaged
  // one would be offered as stored, and fail, at every later run.
  platform::setReadOnly(destination, false);
  Outcome result = verifiedLocalCopy(element, source, destination);
  if (result.ok() && !extractVersion(element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> pb extraction");
    result = kNotStaged;
  }
  element->setProgress(kLocalProgressMax);
  return result;
}

// A local package is copied as a part is fetched: it must leave the reserve free in the store.
bool CDownloadProc::storeHasRoom(const std::string& source, const std::string& stored) {
  uint64_t size = 0;
  uint64_t room = 0;
  const std::string store = stored.substr(0, platform::lastSeparator(stored));
  // A source that is no regular file fails its copy, as it always has.
  if (!platform::regularFileSize(source, size) || platform::leavesReserve(store, size, room)) return true;
  OND_LOG_ERROR_REPORT("CDownloadProc::getFileListToDownload",
                       "Erreur getFileListToDownload() -> place insuffisante dans '" + logmsg::escaped(store) +
                           "' : " + std::to_string(size) + " octets à copier, " + std::to_string(room) +
                           " octets libres (réserve de " + std::to_string(platform::kReservedBytes) + " octets)");
  return false;
}

Outcome CDownloadProc::fetchSignature(AgentClient& client, CMajElement* element, const std::string& package) {
  const Transfer answer = client.fetchInto(agents::kSignature, packagesignature::pathBeside(package),
                                           element->getName().c_str(), signature::MinisignSignature::kMaxText);
  if (answer.tooLong) return packagesignature::refuseTooLong(package, element, code::kVersionFailed);
  if (!answer.received) return packagesignature::refuseMissing(package, element, code::kVersionFailed);
  return packagesignature::checkAhead(package, element, m_predecessor, code::kVersionFailed);
}

Outcome CDownloadProc::verifiedLocalCopy(CMajElement* element, const std::string& source, const std::string& stored) {
  if (!packagesignature::enabled()) return Outcome::success();
  const Outcome copied = packagesignature::copyLocal(source, stored, element, code::kVersionFailed);
  if (!copied.ok()) return copied;
  return packagesignature::verify(stored, element, m_predecessor, code::kVersionFailed);
}

bool CDownloadProc::copyFileWithProgress(const std::string& source, const std::string& destination,
                                         CMajElement* element) {
  return platform::copyFileWithProgress(source, destination, copyProgressRoutine, element);
}

// ---------------------------------------------------------------------------------------------
// The file loop

namespace {
constexpr const char* kFileLoop = "CDownloadProc::traiteFichier";
// The lines a resume skips are logged one by one up to this number; one line then gives the count.
constexpr int32_t kSkippedLinesLogged = 100;

// What a first reading of a file list tells: how many files it names, a fingerprint of its whole
// text (the header and every line, as the loop reads them), and the number of the first line
// equal to a given one (0: none).
struct ListSurvey {
  int32_t lineCount = 0;
  std::string fingerprint;
  int32_t lineNumber = 0;
};

ListSurvey surveyList(std::FILE* list, const std::string& wanted) {
  ListSurvey survey;
  Poco::SHA2Engine digest(Poco::SHA2Engine::SHA_256);
  std::string line;
  for (int32_t i = 0; readLinePiece(list, kFileLinePiece, line); ++i) {
    digest.update(line + '\n');
    if (i == 0) continue;  // the header
    survey.lineCount = i;
    if (survey.lineNumber == 0 && line == wanted) survey.lineNumber = i;
  }
  survey.fingerprint = Poco::DigestEngine::digestToHex(digest.digest());
  return survey;
}

// The line a resumed download goes on with: the recorded one when the list is the one it was
// recorded from; otherwise the version starts again from its first file, so that its package never
// joins parts of two publications and a lost line does not fail the version at every later run.
int32_t resumeLine(const ListSurvey& survey, const std::string& recorded) {
  std::string recordedFingerprint;
  CInterConfiguration::getInstance()->readDataToDatFile(kEmpreinteListe, recordedFingerprint, kLineCapacity);
  if (recordedFingerprint != survey.fingerprint) {
    OND_LOG_WARN(kFileLoop,
                 "traiteFichier: la liste des fichiers n'est plus celle du téléchargement interrompu, "
                 "la version reprend au premier fichier");
    return 1;
  }
  if (survey.lineNumber == 0) {
    OND_LOG_WARN(kFileLoop, "traiteFichier: le fichier en cours '" + logmsg::escaped(recorded) +
                                "' n'est pas dans la liste, la version reprend au premier fichier");
    return 1;
  }
  return survey.lineNumber;
}

void logSkipped(int32_t lineNumber, int32_t resumeAt) {
  if (lineNumber <= kSkippedLinesLogged)
    OND_LOG_INFO(kFileLoop, "traiteFichier: skipping file " + std::to_string(lineNumber));
  if (lineNumber == resumeAt - 1) {
    OND_LOG_INFO(kFileLoop, "traiteFichier: " + std::to_string(lineNumber) + " fichiers sautés, reprise au fichier " +
                                std::to_string(resumeAt));
  }
}
}  // namespace

Outcome CDownloadProc::traiteFichier(AgentClient& client, CMajElement* element, const std::string& listPath) {
  static const char* const kOperation = kFileLoop;
  OND_LOG_ENTRY(kOperation);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  CErreur* erreur = CErreur::getInstance();
  // The transport records the failure of each request; cleared here and before each attempt, the
  // record holds after a failed file the code of its last attempt.
  erreur->publish(Outcome::success());
  StdioFile list(platform::openZoneStream(listPath, platform::ZoneAccess::Read));
  if (!list) return kNotStaged;
  const bool resuming = configuration->isReprise() != 0;
  std::string recorded;
  if (resuming) getLastCurrentDownloadFile(recorded, kLineCapacity);
  const ListSurvey survey = surveyList(list.get(), recorded);
  list = StdioFile(platform::openZoneStream(listPath, platform::ZoneAccess::Read));
  if (!list) return kNotStaged;
  element->setProgressMax(survey.lineCount + 1);
  std::string line;
  readLinePiece(list.get(), kFileLinePiece, line);
  const int32_t resumeAt = resuming ? resumeLine(survey, recorded) : 1;

  const std::string extract = str(configuration->getExtract());
  Outcome result = kNotStaged;  // a list without a file line joins nothing
  for (int32_t i = 1; readLinePiece(list.get(), kFileLinePiece, line); ++i) {
    element->setProgress(i);
    if (i < resumeAt) {
      logSkipped(i, resumeAt);
      continue;
    }
    configuration->setReprise(0);
    if (!storeCurrentDownloadFile(line, survey.fingerprint)) {
      result = stateNotSaved();
      break;
    }
    const auto stopBetweenParts = [&] {
      stopDownloadThread(
          StopPoint::BetweenParts,
          [&] {
            setInTransfert(0);
            list.reset();
          },
          listPath);
    };
    if (getStopFlag()) stopBetweenParts();
    std::string fileUrl;
    result = client.fileUrlBelowServer(line, fileUrl);
    if (!result.ok()) break;
    if (fileUrl.size() > kMaxUrlLength) {
      OND_LOG_ERROR_REPORT(kOperation, "URL trop longue (" + std::to_string(fileUrl.size()) + " caractères) : ligne " +
                                           std::to_string(i));
      // Refused like the transport's own refusals of a request text, and recorded like them.
      result = CHttp::kRefusedRequest;
      erreur->publish(result);
      break;
    }
    const std::string partPath = CInterConfiguration::generateFichierTemp(extract, i);
    // A part received in full goes on even when its socket could not be closed.
    const Transfer part = downloadPart(client, fileUrl, partPath);
    // A stop during the part leaves what a stop before it leaves; the part's file stays as received.
    if (part.stopped) stopBetweenParts();
    if (!part.received) {
      result = part.outcome;
      break;
    }
    if (!configuration->writeDataToDatFile(kFermeture, "REPRISE_IMPOSSIBLE")) {
      result = stateNotSaved();
      break;
    }
    if (!m_traitementFichier->merge(configuration->getZipFile(element->getFileName()), partPath, i == 1)) {
      result = kNotStaged;
      break;
    }
    removeFile(partPath);
    result = Outcome::success();
  }
  list.reset();
  if (!removeFile(listPath)) OND_LOG_WARN(kOperation, "traiteFichier() -> inter0.tmp, non bloquant");
  return result;
}

// Up to three attempts, the last one with the long receive time-out; each goes on from the bytes
// an interrupted one (of this run or of an earlier one) left in the part file. A stop request gives
// the part up within about a second (Connection::kStopped), its file kept for that resume.
CHttp::Transfer CDownloadProc::downloadPart(AgentClient& client, const std::string& url, const std::string& partPath) {
  PartResume resume(url, partPath);
  return client.http().downloadData({url, [] { return getStopFlag() != 0; }}, {partPath}, CHttp::kAttempts, &resume);
}

bool CDownloadProc::storeCurrentDownloadFile(const std::string& line, const std::string& listFingerprint) {
  OND_LOG_ENTRY("CDownloadProc::storeCurrentDownloadFile");
  return CInterConfiguration::getInstance()->writeDataToDatFile(
      {{kFichierEnCours, line}, {kEmpreinteListe, listFingerprint}, {kFermeture, "REPRISE_POSSIBLE"}});
}

void CDownloadProc::getLastCurrentDownloadFile(std::string& line, size_t capacity) {
  OND_LOG_ENTRY("CDownloadProc::getLastCurrentDownloadFile");
  if (capacity == 0) return;
  CInterConfiguration::getInstance()->readDataToDatFile(kFichierEnCours, line, capacity);
}

// ---------------------------------------------------------------------------------------------
// Flag file

bool CDownloadProc::createFileFlag(CMajElement* element) {
  OND_LOG_ENTRY("CDownloadProc::createFileFlag");
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  StdioFile flag(platform::openZoneStream(str(configuration->getFlagFile()), platform::ZoneAccess::Write));
  if (!flag) return false;
  const int written =
      std::fprintf(flag.get(), "%s|%s\n", element->getName().c_str(), str(configuration->getCibleFullPath()).c_str());
  return written >= 0 && closeStdioFile(flag);
}

bool CDownloadProc::deleteFileFlag() {
  static const char* const kOperation = "CDownloadProc::deleteFileFlag";
  OND_LOG_ENTRY(kOperation);
  const std::string flagPath = str(CInterConfiguration::getInstance()->getFlagFile());
  // Looked at, not opened: the open of a FIFO in its place would wait for a writer.
  if (!pathExists(flagPath)) {
    OND_LOG_INFO(kOperation, "On suppose l'inexistance du fichier majdist.tmp");
    return true;
  }
  return removeFile(flagPath);
}

// ---------------------------------------------------------------------------------------------
// Extraction and staging

bool CDownloadProc::extractVersion(CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::extractVersion";
  OND_LOG_ENTRY(kOperation);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  const std::string scratch = platform::childPath(str(configuration->getExtract()), kMajDecomp);
  if (!makeDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> pb création zone3");
    return false;
  }
  bool result = true;
  const std::string mode = str(configuration->getExtractMode());
  if (mode != CInterConfiguration::kDoNothing) {
    const std::string stored = storedPackagePath(element);
    const std::string fetched = configuration->getZipFile(element->getFileName());
    if (!element->getSaved() &&
        (!moveFileReplacing(fetched, stored) || !packagesignature::moveAlong(fetched, stored))) {
      OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> le zip n'a pu être déplacé");
      result = false;
    } else {
      CTraitementFichier unpacker(unpackSettings(*configuration, mode));
      unpacker.setElement(element);
      if (!unpacker.extraction(stored, scratch)) {
        if (!removeZoneFile(stored))
          OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> suppression zip invalide");
        packagesignature::removeBeside(stored);
        OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> extraction");
        result = false;
      } else {
        const Staging staging = stageVersion(element, scratch);
        result = staging == Staging::Staged;
        if (staging == Staging::Failed) dropStoredPackage(stored);
        if (staging == Staging::NotMoved) keepStoredPackage(stored);
      }
    }
  }
  return cleanScratch(scratch) && result;
}

CDownloadProc::Staging CDownloadProc::stageVersion(CMajElement* element, const std::string& scratch) {
  // extractVersion's name: a step of it, logged as the rest of the extraction is.
  static const char* const kOperation = "CDownloadProc::extractVersion";
  if (!deleteFileFlag()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> Majdist.tmp non détruit");
    return Staging::Failed;
  }
  const std::string target = str(CInterConfiguration::getInstance()->getCible());
  if (!targetHasRoom(scratch, target)) return Staging::NotMoved;
  if (!str(CInterConfiguration::getInstance()->getFileManagerPath()).empty())
    return stageThroughFileManager(element, scratch) ? Staging::Staged : Staging::Failed;
  if (!moveDirectoryTree(scratch, target)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> déplacement zone3 vers zone4 râté : '" +
                                         logmsg::escaped(target) + "' : " + platform::lastErrorText());
    return Staging::NotMoved;
  }
  if (!createFileFlag(element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> Création de MajDist.tmp échouée");
    return Staging::Failed;
  }
  return Staging::Staged;
}

// A move within one file system renames the tree; onto another one it copies the tree, which must
// leave the reserve free there: refused before anything is written into the target.
bool CDownloadProc::targetHasRoom(const std::string& scratch, const std::string& target) {
  if (platform::onSameFileSystem(scratch, target)) return true;
  uint64_t room = 0;
  const uint64_t tree = treeBytes(scratch);
  if (platform::leavesReserve(target, tree, room)) return true;
  OND_LOG_ERROR_REPORT("CDownloadProc::extractVersion",
                       "Erreur extractVersion() -> place insuffisante dans zone4 '" + logmsg::escaped(target) +
                           "' : " + std::to_string(tree) + " octets à mettre en place, " + std::to_string(room) +
                           " octets libres (réserve de " + std::to_string(platform::kReservedBytes) + " octets)");
  return false;
}

// The library chooses the entry of the unpacked version it stages and places it in the target.
bool CDownloadProc::stageThroughFileManager(CMajElement* element, const std::string& scratch) {
  // extractVersion's name: a step of it, logged as the rest of the extraction is.
  static const char* const kOperation = "CDownloadProc::extractVersion";
  const std::string libraryPath =
      str(CInterConfiguration::getInstance()->getFileManagerPath()).substr(0, kFileManagerPathLength);
  CFileManager* fileManager = CFileManager::getInstance(libraryPath);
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
  const std::string target = str(CInterConfiguration::getInstance()->getCible());
  const std::string sourceEntry = platform::childPath(scratch, refName.data());
  const std::string targetEntry = platform::childPath(target, refName.data());
  if (fileManager->prepareMaj(sourceEntry.c_str(), scratch.c_str(), targetEntry.c_str(), target.c_str()) != 0) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> déplacement zone3 vers zone4 râté");
    return false;
  }
  if (!createFileFlag(element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> FileManager -> Création de MajDist.tmp échouée");
    return false;
  }
  return true;
}

// A package whose staging failed would be staged again, and fail again, at every later run: the
// next run downloads the version anew, so that a corrected publication reaches the host.
void CDownloadProc::dropStoredPackage(const std::string& stored) {
  static const char* const kOperation = "CDownloadProc::extractVersion";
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
void CDownloadProc::keepStoredPackage(const std::string& stored) {
  OND_LOG_WARN("CDownloadProc::extractVersion", "extractVersion() -> paquet '" + logmsg::escaped(stored) +
                                                    "' conservé dans MajListe : la prochaine exécution le met en "
                                                    "place sans le télécharger");
}

// Both steps are tried whatever happened before; a successful move has already taken the zone away.
bool CDownloadProc::cleanScratch(const std::string& scratch) {
  // extractVersion's name: a step of it, logged as the rest of the extraction is.
  static const char* const kOperation = "CDownloadProc::extractVersion";
  if (!pathExists(scratch)) return true;
  bool result = true;
  if (!purgeDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> purge Zone3");
    result = false;
  }
  if (!removeEmptyDirectory(scratch)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur extractVersion() -> suppression Zone3");
    result = false;
  }
  return result;
}

Outcome CDownloadProc::decompressOnly(CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::decompressOnly";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  erreur->publish(Outcome::success());
  element->setProgressMax(kLocalProgressMax);
  element->setProgress(0);
  const Outcome verified =
      packagesignature::verify(storedPackagePath(element), element, m_predecessor, code::kStoredVersionFailed);
  if (!verified.ok()) return verified;
  if (!extractVersion(element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur decompressOnly() -> extraction");
    return erreur->publishFirst(Outcome::failure(code::kStoredVersionFailed));
  }
  element->setProgress(kLocalProgressMax);
  return Outcome::success();
}
