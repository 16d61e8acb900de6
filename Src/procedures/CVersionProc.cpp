#include "procedures/CVersionProc.h"

#include <algorithm>
#include <cstdio>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"

namespace {
constexpr const char* kVersionListAgent = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
// Lines of a version-list answer are read in pieces of at most this many characters.
constexpr size_t kVersionLinePiece = 254;


}  // namespace

CVersionProc::CVersionProc() { OND_LOG_ENTRY("CVersionProc::CVersionProc"); }

CVersionProc::~CVersionProc() { OND_LOG_ENTRY("CVersionProc::~CVersionProc"); }

bool CVersionProc::requestVersionList(const char* version, std::string& answerPath) {
  if (downloadFromURL(kVersionListAgent, answerPath, version)) return true;
  OND_LOG_ERROR_REPORT("CVersionProc::searchNewVersions",
                       std::string("searchNewVersions(), pb récupération version : ") + (version ? version : ""));
  CErreur::getInstance()->setResultCode(-1001);
  return false;
}

// Each answer lists the versions that follow the last one known so far; the list grows until an
// answer adds none.
void CVersionProc::searchNewVersions() {
  OND_LOG_ENTRY("CVersionProc::searchNewVersions");
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  m_versionCount = 0;
  m_versions.clear();
  m_current = nullptr;
  std::string answerPath;
  if (requestVersionList(configuration->getVersion(), answerPath)) {
    while (extractListeVersion(answerPath)) {
      const std::string last = lastVersion()->getName();
      requestVersionList(last.c_str(), answerPath);
    }
  }
  removeOldVersions();
  const std::vector<std::string>& saved = configuration->getSavedVersions();
  for (const auto& element : m_versions) {
    if (isVersionInList(element->getName(), saved)) element->setSaved(1);
  }
}

int32_t CVersionProc::extractListeVersion(const std::string& answerPath) {
  static const char* const kOperation = "CVersionProc::extractListeVersion";
  OND_LOG_ENTRY(kOperation);
  int32_t result = 0;
  StdioFile file = openStdioFile(answerPath, "r");
  if (!file) return 0;
  std::string line;
  bool ended = false;
  if (readLinePiece(file.get(), kVersionLinePiece, line) && !line.empty() && line[0] == '0') {
    readLinePiece(file.get(), kVersionLinePiece, line);
  } else {
    while (readLinePiece(file.get(), kVersionLinePiece, line)) {
      switch (takeLine(line)) {
        case LineOutcome::Added: result = 1; break;
        case LineOutcome::Repeated:
          OND_LOG_WARN(kOperation, "version déjà dans la liste, fin de la recherche : " + line.substr(1));
          ended = true;
          break;
        case LineOutcome::Full:
          OND_LOG_WARN(kOperation, "nombre maximal de versions atteint (" + std::to_string(kMaxVersions) +
                                       "), fin de la recherche");
          ended = true;
          break;
        case LineOutcome::Ignored: break;
      }
    }
    m_versionCount = static_cast<int32_t>(m_versions.size());
  }
  file.reset();
  if (!removeFile(answerPath)) OND_LOG_WARN(kOperation, "extractListeVersion(), deletion inter0.tmp");
  if (ended) return 0;
  return CInterConfiguration::getInstance()->isInternet() ? result : 0;
}

// A version line starts a record; '+' marks the record as blocking; other text describes it.
// Lines that refer to no record (before the first version, or after a refused one) are ignored.
CVersionProc::LineOutcome CVersionProc::takeLine(const std::string& line) {
  if (line.empty()) return LineOutcome::Ignored;
  const char marker = line[0];
  if (marker == '~' || marker == '#') {
    const std::string name = line.substr(1);
    m_current = nullptr;
    const bool known = std::any_of(m_versions.begin(), m_versions.end(),
                                   [&](const auto& element) { return element->getName() == name; });
    if (known) return LineOutcome::Repeated;
    if (m_versions.size() >= kMaxVersions) return LineOutcome::Full;
    auto element = std::make_unique<CMajElement>();
    element->setName(name);
    element->setKind(marker == '#' ? 1 : 0);
    m_current = element.get();
    m_versions.push_back(std::move(element));
    return LineOutcome::Added;
  }
  if (!m_current) return LineOutcome::Ignored;
  if (marker == '+') {
    m_current->setBlocking(1);
  } else {
    m_current->appendInfo(line);
  }
  return LineOutcome::Ignored;
}

int32_t CVersionProc::isVersionInList(const std::string& name, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), name) != names.end() ? 1 : 0;
}

// A local list file names every version, older ones included: only those after the current one stay.
void CVersionProc::removeOldVersions() {
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  if (configuration->isInternet()) return;
  const char* current = configuration->getVersion();
  const std::string currentVersion = current ? current : "";
  auto found = std::find_if(m_versions.begin(), m_versions.end(),
                            [&](const auto& element) { return element->getName() == currentVersion; });
  m_versions.erase(m_versions.begin(), found == m_versions.end() ? found : found + 1);
  m_versionCount = static_cast<int32_t>(m_versions.size());
}
