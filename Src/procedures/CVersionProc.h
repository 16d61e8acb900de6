#pragma once
// Version discovery: the versions that follow the host's current version, in server order.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/CMajElement.h"
#include "procedures/AgentClient.h"
#include "procedures/IndexCheck.h"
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
  // The source's release index is asked for first (IndexCheck::refresh): refused, no version is
  // offered, the refusal (kVersionFailed with its index code) published and
  // kResultDiscoveryFailed as result code. In use, every answer is checked against it before it
  // is read (kIndexNotNamed: the discovery then offers no version either), and a version that it
  // does not put after the host's is not offered (kIndexRolledBack or kIndexNotNamed, published).
  // The list then ends before the first version whose rollout does not cover the installation's
  // bucket (endBeforeRollout), which writes no code.
  void searchNewVersions(ondravel::procedures::AgentClient& client, const Settings& settings,
                         ondravel::procedures::IndexCheck& index);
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
  bool requestVersionList(ondravel::procedures::AgentClient& client, const Settings& settings,
                          const ondravel::procedures::IndexCheck& index, const std::string& version,
                          std::string& answerPath);
  // Drops the versions that the index does not put after the host's; the first refusal published.
  void removeEarlierVersions(const Settings& settings, const ondravel::procedures::IndexCheck& index);
  // The list ends before the first version the index's rollout does not offer to the installation's
  // bucket (the pinned one, or the one the working directory keeps, drawn at the first query): a
  // critical version is offered to every bucket, and so is a version whose package the store holds
  // (the host started it before a halt). Logged; nothing without an index.
  void endBeforeRollout(const Settings& settings, const ondravel::procedures::IndexCheck& index);
  // The list ends before the first version the index puts in a channel outside the host's chain
  // (CHANNEL): that refusal is logged and published (IndexCheck::checkChannel).
  void endBeforeOtherChannel(const Settings& settings, const ondravel::procedures::IndexCheck& index);
  // Drops the versions from that place on.
  void dropFrom(size_t first);
  void clearVersions();
  CMajElement* lastVersion() const { return m_versions.empty() ? nullptr : m_versions.back().get(); }

  CMajElement* m_current = nullptr;          // the record that text and '+' lines of an answer refer to
  bool m_currentCut = false;                 // its description was cut (and said so)
  std::unordered_set<std::string> m_listed;  // the names of the listed versions
  size_t m_warningsLeft = kMaxAnswerWarnings;
  bool m_requestFailed = false;  // a request of this discovery failed
  bool m_refused = false;        // an answer of this discovery was refused by the release index

  std::vector<std::unique_ptr<CMajElement>> m_versions;
  int32_t m_versionCount = 0;
};
