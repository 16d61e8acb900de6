#pragma once
// Version discovery: the versions that follow the host's current version, in server order.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/CMajElement.h"
#include "procedures/AgentClient.h"
#include "procedures/ProcedureSettings.h"

class CVersionProc {
 public:
  using Settings = ondravel::procedures::Settings;

  // Discovery stops after this many versions, whatever the server keeps offering.
  static constexpr size_t kMaxVersions = 1000;
  // Warnings about refused versions and cut descriptions written per discovery; the lines of an
  // answer that were skipped are counted in one line per answer all the same.
  static constexpr size_t kMaxAnswerWarnings = 100;

  CVersionProc();
  ~CVersionProc();
  CVersionProc(const CVersionProc&) = delete;
  CVersionProc& operator=(const CVersionProc&) = delete;

  // Discovery: sends the version-list agent "DetermineVersion" with the host's version, then with
  // the last version found, as long as an answer adds one (Internet), or reads the local list once
  // and keeps the versions after the host's. Marks the versions whose package is stored (the
  // settings' saved versions). Writes
  // no state key. A failed request ends the discovery with the versions found so far and
  // kResultDiscoveryFailed as result code (published once, at the end); the primary code is the
  // transport's. The requests go through client.
  void searchNewVersions(ondravel::procedures::AgentClient& client, const Settings& settings);
  int32_t getNombreVersion() const { return m_versionCount; }
  // The index must lie in 0 .. count - 1 (callers check it).
  CMajElement* getInfosVersion(int32_t index) const { return m_versions[static_cast<size_t>(index)].get(); }
  // Reads one answer (removed afterwards) into the list. True when it added a version and the
  // source is the Internet (fromInternet), so that discovery asks again; false once a version
  // repeats or the list is full. Sends nothing, writes no code.
  bool extractListeVersion(const std::string& answerPath, bool fromInternet);
  // True when name is one of names.
  static bool isVersionInList(const std::string& name, const std::vector<std::string>& names);
  // Local source only: drops the versions up to and including the host's current one (every
  // version when it is not listed); nothing for the Internet.
  void removeOldVersions(const Settings& settings);

 private:
  // Taken: the line says something of the current record, or is empty. Skipped: it refers to no
  // record (before the first version, or after a refused one). Repeated and Full end the answer.
  enum class LineOutcome { Added, Taken, Skipped, Refused, Repeated, Full };
  LineOutcome takeLine(const std::string& line);
  LineOutcome takeVersionLine(char marker, const std::string& name);
  LineOutcome takeTextLine(const std::string& line);
  // Logs the warning while the discovery's allowance lasts.
  void warnAboutAnswer(const std::string& text);
  // False, logged and remembered for the result code, when the request failed.
  bool requestVersionList(ondravel::procedures::AgentClient& client, const std::string& version,
                          std::string& answerPath);
  CMajElement* lastVersion() const { return m_versions.empty() ? nullptr : m_versions.back().get(); }

  CMajElement* m_current = nullptr;          // the record that text and '+' lines of an answer refer to
  bool m_currentCut = false;                 // its description was cut (and said so)
  std::unordered_set<std::string> m_listed;  // the names of the listed versions
  size_t m_warningsLeft = kMaxAnswerWarnings;
  bool m_requestFailed = false;  // a request of this discovery failed

  std::vector<std::unique_ptr<CMajElement>> m_versions;
  int32_t m_versionCount = 0;
};
