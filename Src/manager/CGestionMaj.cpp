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
#include "fs/DirectoryTree.h"
#include "hostkit/Channel.h"
#include "http/HttpText.h"
#include "manager/RunSettings.h"
#include "manager/SavedVersions.h"
#include "manager/VersionLoop.h"
#include "manager/ZoneCleanup.h"
#include "manager/ZonePreparation.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "procedures/AgentClient.h"
#include "signature/PublicKey.h"

namespace config = ondravel::config;
namespace manager = ondravel::manager;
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
  // The capacity must be at least 1, since 0 - 1 would wrap to a huge length; getInfosVersion
  // checks this before it calls. With a capacity of 8, a text of 12 characters gives 7 characters
  // and a terminator at index 7, while a text of 3 is terminated at index 3 and again at index 7.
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

bool CGestionMaj::mirrorsAccepted(const std::vector<std::string>& mirrors) {
  const auto refused = std::find_if_not(mirrors.begin(), mirrors.end(), httptext::isServerUrl);
  if (refused == mirrors.end()) return true;
  OND_LOG_ERROR_REPORT(
      "CGestionMaj::initConfiguration",
      "Erreur miroir refusé ([Communication] MIRRORS), pas une URL http:// ou https:// d'un serveur : '" +
          logmsg::escaped(httptext::urlWithoutCredentials(*refused)) + "'");
  return false;
}

bool CGestionMaj::channelAccepted(const std::string& channel) {
  if (ondravel::hostkit::isChannelName(channel)) return true;
  OND_LOG_ERROR_REPORT("CGestionMaj::initConfiguration",
                       "Erreur canal refusé ([Communication] CHANNEL), pas un mot (lettres, chiffres, - et _, " +
                           std::to_string(ondravel::hostkit::kMaxChannelName) + " caractères au plus) : '" +
                           logmsg::escaped(channel) + "'");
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
  const bool mirrorsValid = mirrorsAccepted(configuration->getMirrors());
  const bool channelValid = channelAccepted(configuration->getChannel());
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
  // A host that asked for verification never runs without it: no run starts after a refused key,
  // nor after a refused mirror, which would be tried at every part, nor on a channel that could not
  // travel in a query.
  if (!keyAccepted || !mirrorsValid || !channelValid) {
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
  // Indices start at 0, so with 3 versions the valid ones are 0 to 2. A refused index returns
  // before any output is written: the caller's buffers keep what they held.
  if (index < 0 || index >= m_versionProc->getNombreVersion()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getInfosVersion, l'indice est incorrect");
    erreur->setResultCode(code::kResultBadIndex);
    return;
  }
  const CMajElement* element = m_versionProc->getInfosVersion(index);
  // The two texts are judged separately: a null or zero-sized name buffer sets the error code, yet
  // the info text and the three numbers are still filled in. A text longer than its buffer is cut
  // without an error.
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
  // No version is in progress until the run knows the first it processes (chooseFirstVersion).
  m_run.setCurrentIndex(kNoVersion);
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
  client.stopWhen([this] { return m_run.stopRequested(); });
  const Outcome index = m_index.refresh(client, settings);
  // Given up at a stop request: the run stops where it would have stopped once the index was in.
  if (index == Connection::kStopped) stopDownloadThread(StopPoint::BetweenVersions, [this] { m_run.setInTransfer(0); });
  if (!index.ok()) {
    m_run.setCurrentIndex(kNoVersion);
    return index;
  }
  chooseFirstVersion();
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
  const std::string recorded = statefile::recordedVersion();
  const manager::LoopStart start{settings.version, recorded};
  return manager::runVersions(m_run, *m_versionProc, procedure, client, start);
}

void CGestionMaj::chooseFirstVersion() {
  const int32_t first = manager::firstVersionToRun(m_run.targetIndex(), *m_versionProc, m_index.index());
  m_run.setCurrentIndex(first);
  std::string skipped;
  for (int32_t i = 0; i < first; ++i)
    skipped += (skipped.empty() ? "" : ", ") + m_versionProc->getInfosVersion(i)->getName();
  if (skipped.empty()) return;
  OND_LOG_INFO("CGestionMaj::downloadUntil", "Versions ni téléchargées ni confirmées avant l'arborescence complète " +
                                                 m_versionProc->getInfosVersion(first)->getName() + " : " + skipped);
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
// Clean-up of the zones and close code

Outcome CGestionMaj::cleanDirectories() {
  OND_LOG_ENTRY("CGestionMaj::cleanDirectories");
  const CInterConfiguration* configuration = CInterConfiguration::getInstance();
  manager::CleanupSettings zones{
      str(configuration->getCible()), str(configuration->getFlagFile()), str(configuration->getExtract()), {}};
  for (int32_t i = std::max(0, m_run.currentIndex()); i <= m_run.targetIndex() && i < m_versionProc->getNombreVersion();
       ++i)
    zones.runVersions.push_back(m_versionProc->getInfosVersion(i)->getName());
  return manager::cleanZones(zones);
}

bool CGestionMaj::flushTempFile() {
  OND_LOG_ENTRY("CGestionMaj::flushTempFile");
  removeFile(CInterConfiguration::generateFichierTemp(str(CInterConfiguration::getInstance()->getExtract()), 0));
  return statefile::runEnds();
}
