#include "procedures/CVersionProc.h"

#include <algorithm>
#include <cstdio>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "platform/ZoneFile.h"
#include "procedures/Agents.h"

namespace {
// A name that goes into the flag file ('|' separates its fields), into paths and into log lines.
bool holdsForbiddenCharacter(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '|' || c == '/' || c == '\\';
  });
}

}  // namespace

CVersionProc::CVersionProc() { OND_LOG_ENTRY("CVersionProc::CVersionProc"); }

CVersionProc::~CVersionProc() { OND_LOG_ENTRY("CVersionProc::~CVersionProc"); }

bool CVersionProc::requestVersionList(ondravel::procedures::AgentClient& client, const std::string& version,
                                      std::string& answerPath) {
  if (client.fetch(agents::kVersionList, answerPath, version.c_str()).received) return true;
  OND_LOG_ERROR_REPORT("CVersionProc::searchNewVersions",
                       "searchNewVersions(), pb récupération version : " + logmsg::escaped(version));
  m_requestFailed = true;
  return false;
}

// Each answer lists the versions that follow the last one known so far; the list grows until an
// answer adds none.
void CVersionProc::searchNewVersions(ondravel::procedures::AgentClient& client, const Settings& settings) {
  OND_LOG_ENTRY("CVersionProc::searchNewVersions");
  m_versionCount = 0;
  m_versions.clear();
  m_listed.clear();
  m_current = nullptr;
  m_warningsLeft = kMaxAnswerWarnings;
  m_requestFailed = false;
  std::string answerPath;
  // An answer that failed (a truncated list among them) is never read: it would add versions.
  if (requestVersionList(client, settings.version, answerPath)) {
    while (extractListeVersion(answerPath, settings.internet)) {
      const std::string last = lastVersion()->getName();
      if (!requestVersionList(client, last, answerPath)) break;
    }
  }
  removeOldVersions(settings);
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
