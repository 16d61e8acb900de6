#include "procedures/CVersionProc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "platform/ZoneFile.h"
#include "procedures/Agents.h"
#include "releaseindex/BucketStore.h"
#include "releaseindex/IndexAcceptance.h"
#include "releaseindex/IndexChecks.h"

namespace {
// A name that goes into the flag file ('|' separates its fields), into paths and into log lines.
bool holdsForbiddenCharacter(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '|' || c == '/' || c == '\\';
  });
}

// The pinned bucket, or the installation's own, drawn and recorded at its first query.
uint32_t rolloutBucket(const ondravel::procedures::Settings& settings) {
  static const char* const kOperation = "CVersionProc::searchNewVersions";
  if (settings.rolloutBucket >= 0) {
    OND_LOG_INFO(kOperation, "Tranche de déploiement " + std::to_string(settings.rolloutBucket) +
                                 " ([Communication] ROLLOUT_BUCKET)");
    return static_cast<uint32_t>(settings.rolloutBucket);
  }
  const releaseindex::InstallationBucket drawn = releaseindex::installationBucket(settings.extract);
  using Origin = releaseindex::InstallationBucket::Origin;
  if (drawn.origin == Origin::Drawn)
    OND_LOG_INFO(kOperation, "Tranche de déploiement tirée : " + std::to_string(drawn.bucket) + ", enregistrée dans " +
                                 logmsg::escaped(drawn.path));
  if (drawn.origin == Origin::Unsaved)
    OND_LOG_WARN(kOperation, "Tranche de déploiement tirée : " + std::to_string(drawn.bucket) +
                                 ", non enregistrée : " + logmsg::escaped(drawn.path));
  return drawn.bucket;
}

int64_t secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(releaseindex::Clock::now().time_since_epoch()).count();
}

}  // namespace

CVersionProc::CVersionProc() { OND_LOG_ENTRY("CVersionProc::CVersionProc"); }

CVersionProc::~CVersionProc() { OND_LOG_ENTRY("CVersionProc::~CVersionProc"); }

bool CVersionProc::requestVersionList(ondravel::procedures::AgentClient& client, const Settings& settings,
                                      const ondravel::procedures::IndexCheck& index, const std::string& version,
                                      std::string& answerPath) {
  if (!client.fetch(agents::kVersionList, answerPath, version.c_str()).received) {
    OND_LOG_ERROR_REPORT("CVersionProc::searchNewVersions",
                         "searchNewVersions(), pb récupération version : " + logmsg::escaped(version));
    m_requestFailed = true;
    return false;
  }
  const Outcome named =
      settings.internet ? index.checkAnswer(version, releaseindex::kVersionListAgent, answerPath, code::kVersionFailed)
                        : index.checkList(answerPath, code::kVersionFailed);
  if (named.ok()) return true;
  removeFile(answerPath);
  m_requestFailed = true;
  m_refused = true;
  return false;
}

void CVersionProc::clearVersions() {
  m_versionCount = 0;
  m_versions.clear();
  m_listed.clear();
  m_current = nullptr;
}

// Each answer lists the versions that follow the last one known so far; the list grows until an
// answer adds none.
void CVersionProc::searchNewVersions(ondravel::procedures::AgentClient& client, const Settings& settings,
                                     ondravel::procedures::IndexCheck& index) {
  OND_LOG_ENTRY("CVersionProc::searchNewVersions");
  clearVersions();
  m_warningsLeft = kMaxAnswerWarnings;
  m_requestFailed = false;
  m_refused = false;
  if (!index.refresh(client, settings).ok()) {
    CErreur::getInstance()->setResultCode(code::kResultDiscoveryFailed);
    return;
  }
  std::string answerPath;
  // An answer that failed (a truncated list among them) is never read: it would add versions.
  if (requestVersionList(client, settings, index, settings.version, answerPath)) {
    while (extractListeVersion(answerPath, settings.internet)) {
      const std::string last = lastVersion()->getName();
      if (!requestVersionList(client, settings, index, last, answerPath)) break;
    }
  }
  // The answers read before a refused one may come from another publication than the index's.
  if (m_refused) clearVersions();
  removeOldVersions(settings);
  removeEarlierVersions(settings, index);
  endBeforeOtherChannel(settings, index);
  endBeforeRollout(settings, index);
  for (const auto& element : m_versions) {
    if (isVersionInList(element->getName(), settings.savedVersions)) element->setSaved(1);
  }
  if (m_requestFailed) CErreur::getInstance()->setResultCode(code::kResultDiscoveryFailed);
}

bool CVersionProc::extractListeVersion(const std::string& answerPath, bool fromInternet) {
  static const char* const kOperation = "CVersionProc::extractListeVersion";
  OND_LOG_ENTRY(kOperation);
  bool added = false;
  StdioFile file(platform::openZoneStream(answerPath, platform::ZoneAccess::Read));
  if (!file) return false;
  std::string line;
  bool ended = false;
  uint64_t skipped = 0, refused = 0;
  if (readLinePiece(file.get(), agents::kVersionLinePiece, line) && !line.empty() && line[0] == '0') {
    readLinePiece(file.get(), agents::kVersionLinePiece, line);
  } else {
    // A repeated version or a full list ends the answer: the lines after it are not read.
    // Their `break` leaves the switch only: `ended` ends the loop, so that the count below is still set.
    while (!ended && readLinePiece(file.get(), agents::kVersionLinePiece, line)) {
      switch (takeLine(line)) {
        case LineOutcome::Added: added = true; break;
        case LineOutcome::Taken: break;
        case LineOutcome::Refused:
          ++refused;
          ++skipped;
          break;
        case LineOutcome::Skipped: ++skipped; break;
        case LineOutcome::Repeated:
          OND_LOG_WARN(kOperation,
                       "version déjà dans la liste, fin de la recherche : " + logmsg::escaped(line.substr(1)));
          ended = true;
          break;
        case LineOutcome::Full:
          OND_LOG_WARN(kOperation, "nombre maximal de versions atteint (" + std::to_string(kMaxVersions) +
                                       "), fin de la recherche");
          ended = true;
          break;
      }
    }
    m_versionCount = static_cast<int32_t>(m_versions.size());
  }
  file.reset();
  if (skipped) {
    OND_LOG_WARN(kOperation, std::to_string(skipped) + " ligne(s) de la réponse ignorée(s), dont " +
                                 std::to_string(refused) + " version(s) refusée(s)");
  }
  if (!removeFile(answerPath)) OND_LOG_WARN(kOperation, "extractListeVersion(), deletion inter0.tmp");
  return !ended && added && fromInternet;
}

// A version line starts a record; '+' marks the record as blocking; other text describes it.
CVersionProc::LineOutcome CVersionProc::takeLine(const std::string& line) {
  if (line.empty()) return LineOutcome::Taken;
  const char marker = line[0];
  if (marker == agents::kKind0Marker || marker == agents::kKind1Marker) return takeVersionLine(marker, line.substr(1));
  return takeTextLine(line);
}

// A version's name must be usable as a name. Its package is its own: no two names share a file
// name (versionFileName).
CVersionProc::LineOutcome CVersionProc::takeVersionLine(char marker, const std::string& name) {
  m_current = nullptr;
  m_currentCut = false;
  if (m_listed.count(name) != 0) return LineOutcome::Repeated;
  if (m_versions.size() >= kMaxVersions) return LineOutcome::Full;
  // No name gives no package, no flag-file line and nothing a host can choose.
  if (name.empty()) {
    warnAboutAnswer("version refusée, nom vide");
    return LineOutcome::Refused;
  }
  if (holdsForbiddenCharacter(name)) {
    warnAboutAnswer("version refusée, caractère interdit dans son nom : " + logmsg::escaped(name));
    return LineOutcome::Refused;
  }
  auto element = std::make_unique<CMajElement>();
  element->setName(name);
  element->setKind(marker == agents::kKind1Marker ? 1 : 0);
  m_current = element.get();
  m_listed.insert(name);
  m_versions.push_back(std::move(element));
  return LineOutcome::Added;
}

CVersionProc::LineOutcome CVersionProc::takeTextLine(const std::string& line) {
  if (!m_current) return LineOutcome::Skipped;
  if (line[0] == agents::kBlockingMarker) {
    m_current->setBlocking(1);
  } else if (!m_current->appendInfo(line) && !m_currentCut) {
    m_currentCut = true;
    warnAboutAnswer("description de la version " + logmsg::escaped(m_current->getName()) + " coupée à " +
                    std::to_string(CMajElement::kTextCapacity - 1) + " caractères");
  }
  return LineOutcome::Taken;
}

void CVersionProc::warnAboutAnswer(const std::string& text) {
  if (m_warningsLeft == 0) return;
  --m_warningsLeft;
  OND_LOG_WARN("CVersionProc::extractListeVersion", text);
}

bool CVersionProc::isVersionInList(const std::string& name, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whatever a list says, a version that the index does not put after the host's is not offered.
void CVersionProc::removeEarlierVersions(const Settings& settings, const ondravel::procedures::IndexCheck& index) {
  const releaseindex::ReleaseIndex* inUse = index.index();
  if (!inUse) return;
  bool published = false;  // the first refusal is logged and published, the others only dropped
  const auto earlier = [&](const std::unique_ptr<CMajElement>& element) {
    if (!releaseindex::checkComesAfter(*inUse, element->getName(), settings.version)) return false;
    if (!published) published = !index.checkComesAfter(element->getName(), settings.version, code::kVersionFailed).ok();
    return true;
  };
  // Partitioned, not removed: the dropped records stay whole until their names leave the set.
  const auto kept =
      std::stable_partition(m_versions.begin(), m_versions.end(),
                            [&](const std::unique_ptr<CMajElement>& element) { return !earlier(element); });
  for (auto it = kept; it != m_versions.end(); ++it) m_listed.erase((*it)->getName());
  m_current = nullptr;
  m_versions.erase(kept, m_versions.end());
  m_versionCount = static_cast<int32_t>(m_versions.size());
}

void CVersionProc::dropFrom(size_t first) {
  for (size_t at = first; at < m_versions.size(); ++at) m_listed.erase(m_versions[at]->getName());
  m_current = nullptr;
  m_versions.resize(std::min(first, m_versions.size()));
  m_versionCount = static_cast<int32_t>(m_versions.size());
}

// A version of a channel outside the host's chain is never offered, nor those after it, which may
// depend on it: the answers and the index then belong to another chain than the host's.
void CVersionProc::endBeforeOtherChannel(const Settings& settings, const ondravel::procedures::IndexCheck& index) {
  for (size_t at = 0; at < m_versions.size(); ++at) {
    if (index.checkChannel(m_versions[at]->getName(), settings.channel, code::kVersionFailed).ok()) continue;
    dropFrom(at);
    return;
  }
}

// A version depends on those before it: the first one not offered ends the list.
void CVersionProc::endBeforeRollout(const Settings& settings, const ondravel::procedures::IndexCheck& index) {
  const releaseindex::ReleaseIndex* inUse = index.index();
  if (!inUse) return;
  const uint32_t bucket = rolloutBucket(settings);
  const int64_t now = secondsNow();
  for (size_t at = 0; at < m_versions.size(); ++at) {
    const std::string& name = m_versions[at]->getName();
    const releaseindex::IndexedVersion* indexed = inUse->find(name);
    if (!indexed || releaseindex::isOffered(indexed->rollout, bucket, now) ||
        isVersionInList(name, settings.savedVersions))
      continue;
    OND_LOG_INFO("CVersionProc::searchNewVersions",
                 "Version " + logmsg::escaped(name) + " pas encore proposée à la tranche " + std::to_string(bucket) +
                     " (déploiement à " + std::to_string(releaseindex::coveredBuckets(indexed->rollout, now)) +
                     " tranches sur " + std::to_string(releaseindex::kBuckets) + ") : la liste s'arrête avant elle");
    dropFrom(at);
    return;
  }
}

// A local list file names every version, older ones included: only those after the current one stay.
void CVersionProc::removeOldVersions(const Settings& settings) {
  if (settings.internet) return;
  auto found = std::find_if(m_versions.begin(), m_versions.end(),
                            [&](const auto& element) { return element->getName() == settings.version; });
  const auto kept = found == m_versions.end() ? found : found + 1;
  for (auto it = m_versions.begin(); it != kept; ++it) m_listed.erase((*it)->getName());
  m_current = nullptr;  // it may be among the destroyed records
  m_versions.erase(m_versions.begin(), kept);
  m_versionCount = static_cast<int32_t>(m_versions.size());
}
