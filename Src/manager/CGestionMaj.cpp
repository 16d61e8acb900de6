#include "manager/CGestionMaj.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/ProcessSingleton.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "config/SettingsSnapshot.h"
#include "config/StateFile.h"
#include "config/StopPoint.h"
#include "config/TargetMark.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "manager/RunSettings.h"
#include "manager/SavedVersions.h"
#include "manager/ZonePreparation.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "procedures/AgentClient.h"
#include "procedures/FlagFile.h"
#include "signature/PublicKey.h"

namespace config = ondravel::config;
namespace manager = ondravel::manager;
namespace procedures = ondravel::procedures;
namespace statefile = ondravel::config::statefile;

std::atomic<CGestionMaj*> CGestionMaj::s_instance{nullptr};

namespace {
std::mutex g_instanceMutex;
// The current index of a run that processed no version: the status then shows none in progress.
constexpr int32_t kNoVersion = -1;
// A run whose state the file did not take ends: an interruption could not resume from it.
constexpr Outcome kStateNotSaved = Outcome::failure(code::kStateNotSaved);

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
  initialise(config::SettingsSnapshot::fromIni(kIniFile));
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

bool CGestionMaj::readPublicKey(const config::SettingsSnapshot& settings) {
  static const char* const kOperation = "CGestionMaj::initConfiguration";
  const signature::KeySetting setting = signature::readKeySetting(settings.string(config::TextKey::kPublicKey),
                                                                  settings.string(config::TextKey::kPublicKeyFile));
  const bool accepted = setting.state == signature::KeySetting::State::Accepted;
  CInterConfiguration::getInstance()->setPublicKey(accepted ? setting.key.line : "");
  if (accepted)
    OND_LOG_INFO(kOperation, "Paquets vérifiés avec la clé publique " + signature::keyIdText(setting.key.id));
  if (setting.state != signature::KeySetting::State::Refused) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur clé publique refusée ([Security]) : " + setting.refusal);
  return false;
}

void CGestionMaj::initConfiguration(const Settings& settings) {
  initialise(config::SettingsSnapshot::fromArguments(
      {settings.extract, settings.cible, settings.flagFile, settings.proxy, settings.userProxy, settings.pswdProxy,
       settings.urlLancement, settings.nomNotes, settings.motDePasseNotes, settings.nomApplication, settings.langue,
       settings.numeroVersion, settings.extractMode, settings.localDir, settings.localFilename},
      kIniFile));
}

void CGestionMaj::initialise(const config::SettingsSnapshot& settings) {
  static const char* const kOperation = "CGestionMaj::initConfiguration";
  OND_LOG_ENTRY(kOperation);
  m_zonesPrepared = false;
  for (const std::string& warning : settings.warnings()) OND_LOG_WARN(kOperation, warning);
  m_httpBufferSize = settings.number(config::NumberKey::kHttpBufferSize);
  OND_LOG_INFO(kOperation, "HttpBufferSize = " + std::to_string(m_httpBufferSize));
  const bool keyAccepted = readPublicKey(settings);
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  configuration->applySettings(settings);
  const std::string mode = str(configuration->getExtractMode());
  for (const std::string& version : manager::savedVersions(str(configuration->getExtract()), mode))
    configuration->addSavedVersion(version);
  m_zonesPrepared = setDirectories();
  bool otherProcess = false;
  if (!m_zonesPrepared) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories");
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
    m_workLock.release();
  } else if (!m_workLock.holdFor(settings.string(config::TextKey::kExtract))) {
    m_zonesPrepared = false;
    otherProcess = true;
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
  }
  // A host that asked for verification never runs without it: no run starts after a refused key.
  if (!keyAccepted) {
    m_zonesPrepared = false;
    CErreur::getInstance()->setResultCode(code::kResultInitialisationFailed);
  }
  configuration->setCibleFullPath(settings.text(config::TextKey::kCible));
  // The welcome request carries the account: nothing goes out under a refused key; nor for another
  // process's working directory, whose answer file it would replace.
  if (keyAccepted && !otherProcess) {
    ondravel::procedures::AgentClient client = manager::agentClient(*configuration);
    m_introProc->initProcedures(client, manager::procedureSettings(*configuration));
  }
}

bool CGestionMaj::setDirectories() {
  OND_LOG_ENTRY("CGestionMaj::setDirectories");
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  const std::string extract = str(configuration->getExtract());
  const std::string cible = str(configuration->getCible());
  // The server as source names no directory, whatever a relative path of that word would resolve to.
  const std::string localSource = str(configuration->getPathUpdateLocal());
  return manager::prepareZones(
      {extract, cible, configuration->isInternet() ? std::string() : localSource, str(configuration->getFlagFile())});
}

// ---------------------------------------------------------------------------------------------
// Version queries

void CGestionMaj::getAvailableVersion(uint32_t* count) {
  OND_LOG_ENTRY("CGestionMaj::getAvailableVersion");
  const CInterConfiguration& configuration = *CInterConfiguration::getInstance();
  ondravel::procedures::AgentClient client = manager::agentClient(configuration);
  m_versionProc->searchNewVersions(client, manager::procedureSettings(configuration));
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
  } else if (const Outcome prepared = cleanDirectories(); !prepared.ok()) {
    // Nothing was processed and the state of an interrupted run is kept: a failure, not a success.
    OND_LOG_ERROR_REPORT(kOperation, "Erreur downloadUntil() -> cleanDirectories");
    result = prepared;
    erreur->publish(result);
    m_run.setCurrentIndex(kNoVersion);
  } else {
    const CInterConfiguration& configuration = *CInterConfiguration::getInstance();
    if (configuration.getPublicKey().empty())
      OND_LOG_WARN(kOperation, "Aucune clé publique ([Security] PUBLIC_KEY) : les paquets ne sont pas vérifiés");
    CDownloadProc procedure(manager::procedureSettings(configuration));
    // The run's requests go through one client, made with the settings as the run starts.
    ondravel::procedures::AgentClient client = manager::agentClient(configuration);
    OND_LOG_ENTRY("CGestionMaj::getSavedCurrentVersion");
    result = runVersions(procedure, client, statefile::recordedVersion());
  }
  if (result.ok() && !flushTempFile()) erreur->publish(kStateNotSaved);
  m_run.setInTransfer(0);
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
