#include "manager/CGestionMaj.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/ProcessSingleton.h"
#include "base/Text.h"
#include "base/VersionFileName.h"
#include "config/CInterConfiguration.h"
#include "config/CPassword.h"
#include "config/PingHost.h"
#include "config/StateFile.h"
#include "config/StopPoint.h"
#include "config/TargetMark.h"
#include "config/UpdateSource.h"
#include "config/WorkingZones.h"
#include "fs/DirectoryTree.h"
#include "manager/RunSettings.h"
#include "manager/ZoneSafety.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/ProfileReader.h"
#include "procedures/AgentClient.h"
#include "procedures/FlagFile.h"
#include "procedures/PackageName.h"
#include "signature/PublicKey.h"

namespace manager = ondravel::manager;
namespace procedures = ondravel::procedures;
namespace statefile = ondravel::config::statefile;

std::atomic<CGestionMaj*> CGestionMaj::s_instance{nullptr};

namespace {
std::mutex g_instanceMutex;
constexpr size_t kIniValueCapacity = 256;
constexpr size_t kLocalDirCapacity = 4096;
// A receive buffer beyond this size is a configuration error, not a wish.
constexpr int32_t kMaxHttpBufferSize = 16 * 1024 * 1024;
// The current index of a run that processed no version: the status then shows none in progress.
constexpr int32_t kNoVersion = -1;
// A run whose state the file did not take ends: an interruption could not resume from it.
constexpr Outcome kStateNotSaved = Outcome::failure(code::kStateNotSaved);

std::string iniString(const char* section, const char* key, const char* defaultValue,
                      size_t capacity = kIniValueCapacity) {
  return platform::getPrivateProfileString(section, key, defaultValue, capacity, CGestionMaj::kIniFile);
}

// A count of [Test]: a negative one is refused for the default, with a warning.
uint32_t countSetting(const char* key, uint32_t defaultValue, const char* operation) {
  const int32_t value =
      platform::getPrivateProfileInt("Test", key, static_cast<int32_t>(defaultValue), CGestionMaj::kIniFile);
  if (value >= 0) return static_cast<uint32_t>(value);
  OND_LOG_WARN(operation, std::string(key) + " invalide (" + std::to_string(value) + "), valeur par défaut utilisée");
  return defaultValue;
}

// The zone's line names its path and the system's reason, so that the user knows what to fix.
void zoneNotCreated(const char* operation, const char* zone, const std::string& path) {
  OND_LOG_ERROR_REPORT(operation, std::string("Erreur setDirectories(), création ") + zone + " '" +
                                      logmsg::escaped(path) + "' : " + platform::lastErrorText());
}

// Copies at most capacity - 1 characters and always terminates.
void copyBounded(char* destination, uint32_t capacity, const std::string& text) {
  const size_t length = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
  destination[capacity - 1] = '\0';
}
}  // namespace

CGestionMaj* CGestionMaj::getInstance() {
  return createOnce(s_instance, g_instanceMutex, [] { return new CGestionMaj(); });
}

void CGestionMaj::releaseInstance() { releaseOnce(s_instance, g_instanceMutex); }

void CGestionMaj::releaseWithConfiguration() {
  CInterConfiguration::releaseInstance();
  releaseInstance();
}

void CGestionMaj::requestStop() {
  if (CGestionMaj* manager = s_instance.load(std::memory_order_acquire)) manager->m_run.requestStop();
}

CGestionMaj::CGestionMaj()
    : m_introProc(std::make_unique<CIntroProc>()), m_versionProc(std::make_unique<CVersionProc>()) {}

// The procedures go in the order they were built.
CGestionMaj::~CGestionMaj() {
  m_introProc.reset();
  m_versionProc.reset();
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void CGestionMaj::initConfigurationIni() {
  OND_LOG_ENTRY("CGestionMaj::initConfigurationIni");
  logMissingIni();
  const std::string extract = iniString("Config", "EXTRACT", "");
  const std::string cible = iniString("Config", "CIBLE", "");
  const std::string flagFile = iniString("Config", "FLAG_FILE", "");
  const std::string extractMode = iniString("Config", "EXTRACT_MODE", "");
  const std::string localDir = iniString("Config", "LOCAL_DIR", kInternetSource, kLocalDirCapacity);
  const std::string localFilename = iniString("Config", "LOCAL_FILENAME", "");
  const std::string url = iniString("Communication", "URL_LANCEMENT", "");
  const std::string nomNotes = iniString("Communication", "NOM_NOTES", "");
  const std::string pswdNotes = iniString("Communication", "MOT_DE_PASSE_NOTES", "");
  const std::string nomApp = iniString("Communication", "NOM_APPLICATION", "");
  const std::string langue = iniString("Communication", "LANGUE", "");
  const std::string version = iniString("Communication", "NUMERO_VERSION", "");
  const std::string proxy = iniString("Proxy", "PROXY", "");
  const std::string userProxy = iniString("Proxy", "USER_PROXY", "");
  const std::string pswdProxy = iniString("Proxy", "PSWD_PROXY", "");
  initConfiguration({extract.c_str(), cible.c_str(), flagFile.c_str(), proxy.c_str(), userProxy.c_str(),
                     pswdProxy.c_str(), url.c_str(), nomNotes.c_str(), pswdNotes.c_str(), nomApp.c_str(),
                     langue.c_str(), version.c_str(), extractMode.c_str(), localDir.c_str(), localFilename.c_str()});
}

// Without the file every value is empty and the zones are refused: the line that names the file
// comes first, so that the user looks for it rather than at CIBLE.
void CGestionMaj::logMissingIni() {
  if (pathExists(kIniFile)) return;
  std::string directory = ".";
  platform::getCurrentDirectory(directory);
  OND_LOG_ERROR_REPORT("CGestionMaj::initConfigurationIni",
                       "Erreur initConfigurationIni(), fichier de configuration introuvable : '" +
                           logmsg::escaped(platform::childPath(directory, "Ondravel.ini")) + "'");
}

// Settings the component adds to the ini file: read for both initialisations.
void CGestionMaj::readOwnSettings() {
  static const char* const kOperation = "CGestionMaj::initConfiguration";
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  int32_t size =
      platform::getPrivateProfileInt("Test", "HTTP_BUFFER_SIZE", CInterConfiguration::kDefaultHttpBufferSize, kIniFile);
  if (size < 1 || size > kMaxHttpBufferSize) {
    OND_LOG_WARN(kOperation, "HTTP_BUFFER_SIZE invalide (" + std::to_string(size) + "), valeur par défaut utilisée");
    size = CInterConfiguration::kDefaultHttpBufferSize;
  }
  m_httpBufferSize = size;
  OND_LOG_INFO(kOperation, "HttpBufferSize = " + std::to_string(m_httpBufferSize));
  configuration->setHttpBufferSize(m_httpBufferSize);
  configuration->setTransferRateFloor(
      countSetting("MIN_TRANSFER_RATE", CInterConfiguration::kDefaultTransferRateFloor, kOperation));
  configuration->setTransferRateWindow(
      countSetting("MIN_TRANSFER_RATE_WINDOW_MS", CInterConfiguration::kDefaultTransferRateWindowMs, kOperation));
  configuration->setScrambleKey(iniString("Config", "SCRAMBLE_KEY", "7"));
  configuration->setPingHost(iniString("Communication", "PING_HOST", kDefaultPingHost));
  configuration->setSevenZipLibrary(iniString("Config", "SEVENZIP_LIBRARY", "", kLocalDirCapacity));
  configuration->setConsoleTrace(platform::getPrivateProfileInt("Config", "CONSOLE_TRACE", 1, kIniFile) != 0);
  configuration->setCaFile(iniString("Security", "CA_FILE", "", kLocalDirCapacity));
  configuration->setRequireHttps(platform::getPrivateProfileInt("Security", "REQUIRE_HTTPS", 0, kIniFile) != 0);
  configuration->setRequireIndex(platform::getPrivateProfileInt("Security", "REQUIRE_INDEX", 1, kIniFile) != 0);
  const int32_t maxUnpacked = platform::getPrivateProfileInt("Config", "MAX_UNPACKED_MB", 0, kIniFile);
  configuration->setMaxUnpackedMb(maxUnpacked > 0 ? maxUnpacked : 0);
  int32_t dictionary = platform::getPrivateProfileInt("Config", "SEVENZIP_MAX_DICTIONARY_MB",
                                                      CInterConfiguration::kDefaultSevenZipMaxDictionaryMb, kIniFile);
  if (dictionary < 1) {
    OND_LOG_WARN(kOperation, "SEVENZIP_MAX_DICTIONARY_MB invalide (" + std::to_string(dictionary) +
                                 "), valeur par défaut utilisée");
    dictionary = CInterConfiguration::kDefaultSevenZipMaxDictionaryMb;
  }
  configuration->setSevenZipMaxDictionaryMb(dictionary);
}

bool CGestionMaj::readPublicKey() {
  static const char* const kOperation = "CGestionMaj::initConfiguration";
  const signature::KeySetting setting = signature::readKeySetting(
      iniString("Security", "PUBLIC_KEY", ""), iniString("Security", "PUBLIC_KEY_FILE", "", kLocalDirCapacity));
  const bool accepted = setting.state == signature::KeySetting::State::Accepted;
  CInterConfiguration::getInstance()->setPublicKey(accepted ? setting.key.line : "");
  if (accepted)
    OND_LOG_INFO(kOperation, "Paquets vérifiés avec la clé publique " + signature::keyIdText(setting.key.id));
  if (setting.state != signature::KeySetting::State::Refused) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur clé publique refusée ([Security]) : " + setting.refusal);
  return false;
}

void CGestionMaj::initConfiguration(const Settings& settings) {
  static const char* const kOperation = "CGestionMaj::initConfiguration";
  OND_LOG_ENTRY(kOperation);
  m_zonesPrepared = false;
  readOwnSettings();
  const bool keyAccepted = readPublicKey();
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  configuration->setExtract(settings.extract);
  configuration->setCible(settings.cible);
  configuration->setFlagFile(settings.flagFile);
  configuration->setProxy(settings.proxy);
  configuration->setUserProxy(settings.userProxy);
  if (settings.pswdProxy && *settings.pswdProxy) {
    std::string clear;
    CPassword(configuration->getScrambleKey()).decodePassword(settings.pswdProxy, clear);
    configuration->setPswdProxy(clear.c_str());
  }
  configuration->setUrl(settings.urlLancement);
  configuration->setNomNotes(settings.nomNotes);
  configuration->setPswdNotes(settings.motDePasseNotes);
  configuration->setNomApp(settings.nomApplication);
  configuration->setLangue(settings.langue);
  configuration->setVersion(settings.numeroVersion);
  configuration->setExtractMode(settings.extractMode);
  configuration->setPathUpdateLocal(settings.localDir);
  configuration->setFileNameUpdateLocal(settings.localFilename);
  configuration->setFileManagerPath(iniString("Config", "FILE_MANAGER", "").c_str());
  buildSavedVersions();
  const std::string nomApp = str(settings.nomApplication);
  configuration->setPswdApp(CPassword::makePassword(nomApp, nomApp.size() + 1).c_str());
  configuration->setTORecv(
      static_cast<uint32_t>(platform::getPrivateProfileInt("Test", "RECV_TIMEOUT_MS", 120000, kIniFile)));
  configuration->setTORecvDef(
      static_cast<uint32_t>(platform::getPrivateProfileInt("Test", "RECV_TIMEOUT_DEFAULT_MS", 0, kIniFile)));
  configuration->setZipFilePrefix(platform::childPath(str(settings.extract), "inter"));
  m_zonesPrepared = setDirectories();
  bool otherProcess = false;
  if (!m_zonesPrepared) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories");
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
    m_workLock.reset();
  } else if (!lockWorkingDirectory(str(settings.extract))) {
    m_zonesPrepared = false;
    otherProcess = true;
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
  }
  // A host that asked for verification never runs without it: no run starts after a refused key.
  if (!keyAccepted) {
    m_zonesPrepared = false;
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
  }
  configuration->setCibleFullPath(settings.cible);
  // The welcome request carries the account: nothing goes out under a refused key; nor for another
  // process's working directory, whose answer file it would replace.
  if (keyAccepted && !otherProcess) {
    ondravel::procedures::AgentClient client = manager::agentClient(*configuration);
    m_introProc->initProcedures(client, manager::procedureSettings(*configuration));
  }
}

bool CGestionMaj::setDirectories() {
  static const char* const kOperation = "CGestionMaj::setDirectories";
  OND_LOG_ENTRY(kOperation);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  const std::string extract = str(configuration->getExtract());
  const std::string cible = str(configuration->getCible());
  // The server as source names no directory, whatever a relative path of that word would resolve to.
  const std::string localSource = str(configuration->getPathUpdateLocal());
  std::string refused = zonesafety::refusal(
      extract, cible, zonesafety::keptDirectories(configuration->isInternet() ? std::string() : localSource));
  if (refused.empty()) refused = zonesafety::ownershipRefusal(cible, str(configuration->getFlagFile()));
  if (!refused.empty()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories(), zones refusées : " + refused);
    return false;
  }
  if (!pathExists(extract) && !makeDirectoryPath(extract)) {
    zoneNotCreated(kOperation, "Zone1", extract);
    return false;
  }
  const std::string majListe = platform::childPath(extract, kMajListe);
  if (!pathExists(majListe) && !makeDirectory(majListe)) {
    zoneNotCreated(kOperation, "Zone2", majListe);
    return false;
  }
  if (!pathExists(cible) && !makeDirectoryPath(cible)) {
    zoneNotCreated(kOperation, "Zone4", cible);
    return false;
  }
  // Every run empties the target: it is marked as the component's own once it was found free.
  if (!targetmark::mark(cible)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories(), marque " + std::string(kTargetMark) +
                                         " de Zone4 non écrite (erreur " + std::to_string(platform::getLastError()) +
                                         ")");
    return false;
  }
  return true;
}

bool CGestionMaj::lockWorkingDirectory(const std::string& extract) {
  const std::string path = platform::childPath(extract, kWorkLock);
  if (m_workLock && m_workLock->locks(path)) return true;
  m_workLock.reset();
  int64_t holder = 0;
  m_workLock = platform::FileLock::acquire(path, holder);
  if (m_workLock) return true;
  const uint32_t error = platform::getLastError();
  if (error != platform::kErrorSharingViolation) {
    OND_LOG_ERROR_REPORT("CGestionMaj::initConfiguration", "Erreur initConfiguration(), verrou '" +
                                                               logmsg::escaped(path) + "' inutilisable (erreur " +
                                                               std::to_string(error) + ")");
    return false;
  }
  const std::string who = holder > 0 ? "le processus " + std::to_string(holder) : "un autre processus";
  OND_LOG_ERROR_REPORT("CGestionMaj::initConfiguration", "Erreur initConfiguration(), répertoire de travail '" +
                                                             logmsg::escaped(extract) + "' déjà utilisé par " + who +
                                                             " (verrou " + kWorkLock + ")");
  return false;
}

// A stored package kPackagePrefix + file name + "." + mode names a saved version, the one whose
// file name (versionFileName) it is.
void CGestionMaj::buildSavedVersions() {
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  const std::string mode = str(configuration->getExtractMode());
  std::vector<std::string> names;
  listFilesByExtension(platform::childPath(str(configuration->getExtract()), kMajListe), mode, names);
  static const std::string kPrefix = kPackagePrefix;
  for (const std::string& name : names) {
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size() || name.substr(dot + 1) != mode) continue;
    if (dot <= kPrefix.size()) continue;
    std::string version;
    if (versionOfFileName(name.substr(kPrefix.size(), dot - kPrefix.size()), version))
      configuration->addSavedVersion(version);
  }
}

// ---------------------------------------------------------------------------------------------
// Version queries

void CGestionMaj::getAvailableVersion(uint32_t* count) {
  OND_LOG_ENTRY("CGestionMaj::getAvailableVersion");
  const CInterConfiguration& configuration = *CInterConfiguration::getInstance();
  ondravel::procedures::AgentClient client = manager::agentClient(configuration);
  m_versionProc->searchNewVersions(client, manager::procedureSettings(configuration), m_index);
  if (count) *count = static_cast<uint32_t>(m_versionProc->getNombreVersion());
  storeListeVersion();
}

// The list text grows with the list instead of overflowing a fixed buffer.
void CGestionMaj::storeListeVersion() {
  OND_LOG_ENTRY("CGestionMaj::storeListeVersion");
  std::string list;
  for (int32_t i = 0; i < m_versionProc->getNombreVersion(); ++i)
    list += m_versionProc->getInfosVersion(i)->getName() + "|";
  // Read by nothing of the component: a failed save is only logged, and discovery goes on.
  static_cast<void>(statefile::versionsListed(list));
}

void CGestionMaj::getInfosVersion(int32_t index, char* name, uint32_t nameCapacity, char* info, uint32_t infoCapacity,
                                  uint32_t* kind, uint32_t* blocking, uint32_t* saved) {
  static const char* const kOperation = "CGestionMaj::getInfosVersion";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  if (index < 0 || index >= m_versionProc->getNombreVersion()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getInfosVersion, l'indice est incorrect");
    erreur->setResultCode(code::kResultBadIndex);
    return;
  }
  const CMajElement* element = m_versionProc->getInfosVersion(index);
  if (name && nameCapacity >= 1) {
    copyBounded(name, nameCapacity, element->getName());
  } else {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getInfosVersion, chaîne 0 non consistante");
    erreur->setResultCode(code::kResultBadBuffer);
  }
  if (info && infoCapacity >= 1) {
    copyBounded(info, infoCapacity, element->getInfo());
  } else {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getInfosVersion, chaîne 1 non consistante");
    erreur->setResultCode(code::kResultBadBuffer);
  }
  if (kind) *kind = static_cast<uint32_t>(element->getKind());
  if (blocking) *blocking = static_cast<uint32_t>(element->getBlocking());
  if (saved) *saved = static_cast<uint32_t>(element->getSaved());
}

// ---------------------------------------------------------------------------------------------
// Download driver

void CGestionMaj::downloadUntil(std::string target) {
  static const char* const kOperation = "CGestionMaj::downloadUntil";
  OND_LOG_ENTRY(kOperation);
  m_run.setCurrentIndex(0);
  m_run.setTargetIndex(0);
  m_run.setInTransfer(1);
  if (target.size() >= kNameCapacity) target.resize(kNameCapacity - 1);
  const bool targetStored = statefile::targetChosen(target);
  OND_LOG_INFO(kOperation, "Version sélectionnée : " + target);
  CErreur* erreur = CErreur::getInstance();
  Outcome result;
  if (!targetStored) {
    result = kStateNotSaved;
    erreur->publish(result);
    m_run.setCurrentIndex(kNoVersion);
  } else if (!findTarget(target)) {
    OND_LOG_WARN(kOperation, "La version demandée en téléchargement n'est pas accessible");
    result = erreur->publishFirst(Outcome::failure(code::kTargetNotListed));
    m_run.setCurrentIndex(kNoVersion);
  } else {
    result = runFromIndex();
  }
  if (result.ok() && !flushTempFile()) erreur->publish(kStateNotSaved);
  m_run.setInTransfer(0);
}

// The run's requests go through one client, made with the settings as the run starts; the release
// index is checked before anything of the zones is touched.
Outcome CGestionMaj::runFromIndex() {
  static const char* const kOperation = "CGestionMaj::downloadUntil";
  const CInterConfiguration& configuration = *CInterConfiguration::getInstance();
  const ondravel::procedures::Settings settings = manager::procedureSettings(configuration);
  ondravel::procedures::AgentClient client = manager::agentClient(configuration);
  if (const Outcome index = m_index.refresh(client, settings); !index.ok()) {
    m_run.setCurrentIndex(kNoVersion);
    return index;
  }
  if (const Outcome prepared = cleanDirectories(); !prepared.ok()) {
    // Nothing was processed and the state of an interrupted run is kept: a failure, not a success.
    OND_LOG_ERROR_REPORT(kOperation, "Erreur downloadUntil() -> cleanDirectories");
    CErreur::getInstance()->publish(prepared);
    m_run.setCurrentIndex(kNoVersion);
    return prepared;
  }
  if (settings.publicKey.empty())
    OND_LOG_WARN(kOperation, "Aucune clé publique ([Security] PUBLIC_KEY) : les paquets ne sont pas vérifiés");
  CDownloadProc procedure(settings, m_index);
  OND_LOG_ENTRY("CGestionMaj::getSavedCurrentVersion");
  return runVersions(procedure, client, statefile::recordedVersion());
}

bool CGestionMaj::findTarget(const std::string& target) {
  int32_t index = 0;
  bool found = false;
  const int32_t count = m_versionProc->getNombreVersion();
  while (index < count && !found) {
    if (m_versionProc->getInfosVersion(index)->getName() == target) {
      found = true;
    } else {
      ++index;
    }
  }
  m_run.setTargetIndex(index);
  OND_LOG_INFO("CGestionMaj::downloadUntil", "m_iIndiceTargetMaj : " + std::to_string(index));
  return found;
}

// Processes the versions from the first up to the target, a blocking version or a failure.
Outcome CGestionMaj::runVersions(CDownloadProc& procedure, ondravel::procedures::AgentClient& client,
                                 const std::string& recordedVersion) {
  static const char* const kOperation = "CGestionMaj::downloadUntil";
  std::string previousVersion = recordedVersion;
  // What a package's trusted comment may name as its predecessor: the version staged before it.
  m_run.setPredecessor(str(CInterConfiguration::getInstance()->getVersion()));
  Outcome last;
  bool run = true;
  // The host reads the index as the version in progress: it moves on as each version is left.
  int32_t index = m_run.currentIndex();
  while (index <= m_run.targetIndex() && run) {
    CMajElement* element = m_versionProc->getInfosVersion(index);
    OND_LOG_DEBUG(kOperation, "KESTRAND_API TELECHARGEMENT VERSION " + element->getName());
    if (m_run.stopRequested()) stopDownloadThread(StopPoint::BetweenVersions, [this] { m_run.setInTransfer(0); });
    if (element->getBlocking()) run = false;
    if (element->getSaved()) procedure.dropStalePackage(element);
    // A version downloaded afresh has no file yet: its name and that, in one save.
    const bool afresh = !element->getSaved() && element->getName() != previousVersion;
    if (!statefile::versionStarts(element->getName(), afresh)) {
      // The version is not begun: the state would not say which one a resume goes on with.
      last = kStateNotSaved;
      CErreur::getInstance()->publish(last);
      m_run.setCurrentIndex(++index);
      break;
    }
    if (element->getSaved()) {
      last = procedure.decompressOnly(m_run, element);
    } else {
      if (afresh)
        previousVersion.clear();
      else
        m_run.setResume(true);
      last = procedure.downloadVersion(client, m_run, element);
    }
    if (!last.ok()) run = false;
    m_run.setPredecessor(element->getName());
    // Read for the debug log only: the codes as the host sees them after each version.
    CErreur::getInstance()->traceErreur(kOperation);
    m_run.setCurrentIndex(++index);
  }
  m_run.setCurrentIndex(--index);
  return last;
}

void CGestionMaj::getAvanceMaj(uint32_t* targetPosition, uint32_t* currentPosition, uint32_t* stepsTotal,
                               uint32_t* stepsDone) const {
  OND_LOG_ENTRY("CGestionMaj::getAvanceMaj");
  const int32_t count = m_versionProc->getNombreVersion();
  const int32_t target = m_run.targetIndex();
  const int32_t current = m_run.currentIndex();
  const uint32_t targetValue = (target >= 0 && target < count) ? static_cast<uint32_t>(target + 1) : 0;
  uint32_t currentValue = 0, total = 0, done = 0;
  if (current >= 0 && current < count) {
    const CMajElement* element = m_versionProc->getInfosVersion(current);
    currentValue = static_cast<uint32_t>(current + 1);
    total = static_cast<uint32_t>(element->getProgressMax());
    done = static_cast<uint32_t>(element->getProgress());
  }
  if (targetPosition) *targetPosition = targetValue;
  if (currentPosition) *currentPosition = currentValue;
  if (stepsTotal) *stepsTotal = total;
  if (stepsDone) *stepsDone = done;
}

// ---------------------------------------------------------------------------------------------
// Clean-up of the zones and close codes

Outcome CGestionMaj::cleanDirectories() {
  static const char* const kOperation = "CGestionMaj::cleanDirectories";
  OND_LOG_ENTRY(kOperation);
  constexpr Outcome kNotPrepared = Outcome::failure(code::kZonesNotPrepared);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  const std::string cible = str(configuration->getCible());
  // Checked before anything changes: the flag file still names an unmarked target for the next
  // initialisation.
  if (pathExists(cible) && !targetmark::isMarked(cible)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> MajDist '" + logmsg::escaped(cible) +
                                         "' sans la marque " + kTargetMark + ", non vidé");
    return kNotPrepared;
  }
  if (!procedures::deleteFileFlag(str(configuration->getFlagFile()))) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> Majdist.tmp non détruit");
    return kNotPrepared;
  }
  if (!purgeDirectory(cible, kTargetMark)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> purge MajDist");
    return kNotPrepared;
  }
  OND_LOG_INFO(kOperation, "Purge Zone 4");
  const std::string extract = str(configuration->getExtract());
  const std::string scratch = platform::childPath(extract, kMajDecomp);
  if (pathExists(scratch)) {
    if (!purgeDirectory(scratch)) {
      OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> purge MajDecomp");
      return kNotPrepared;
    }
    if (!removeEmptyDirectory(scratch)) {
      OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> suppression MajDecomp");
      return kNotPrepared;
    }
    OND_LOG_INFO(kOperation, "Purge Zone 3");
  }
  const bool purge = shouldPurgeFirstZone();
  if (purge && !purgeFiles(extract, CInterConfiguration::kStateFileName)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur cleanDirectories() -> vidage Zone1");
    return kNotPrepared;
  }
  if (!statefile::runBegins(purge)) return kStateNotSaved;
  if (purge) OND_LOG_INFO(kOperation, "Purge Zone 1");
  return Outcome::success();
}

// The first zone keeps what an interrupted run downloaded only when the close code says the run
// may resume and the state still names a version of this run and a file.
bool CGestionMaj::shouldPurgeFirstZone() {
  static const char* const kOperation = "CGestionMaj::cleanDirectories";
  // A working directory that no run has used yet holds no close code: nothing to resume or warn of.
  const std::optional<std::string> recorded = statefile::recordedClose();
  if (!recorded) return true;
  const std::string& fermeture = *recorded;
  if (fermeture == statefile::kClosePartial || fermeture == statefile::kCloseResumePossible) {
    // A version name holds at most 253 characters: one cut at 255 is listed no more than it was.
    const std::string current = statefile::recordedVersion();
    if (current.empty()) return true;
    bool listed = false;
    for (int32_t i = 0; i <= m_run.targetIndex() && i < m_versionProc->getNombreVersion() && !listed; ++i) {
      listed = m_versionProc->getInfosVersion(i)->getName() == current;
    }
    return !listed;
  }
  if (fermeture == statefile::kCloseDone) return true;
  // Written by the file loop itself once a part is received, until the next part begins: known, and
  // never resumed.
  if (fermeture == statefile::kCloseResumeImpossible) {
    OND_LOG_INFO(kOperation, "Code de fermeture REPRISE_IMPOSSIBLE : pas de reprise du téléchargement précédent");
    return true;
  }
  OND_LOG_WARN(kOperation, "Le fichier code de fermeture inconnu");
  return true;
}

bool CGestionMaj::flushTempFile() {
  OND_LOG_ENTRY("CGestionMaj::flushTempFile");
  removeFile(CInterConfiguration::generateFichierTemp(str(CInterConfiguration::getInstance()->getExtract()), 0));
  return statefile::runEnds();
}
