#pragma once
// The ini settings of a test run, as "Section/KEY" -> value: working and target directories below
// root, nothing ever leaving the machine (the reachability host is a closed loopback port), short
// receive time-outs, the attempts of a request back to back (no waits, no retry window).
#include <map>
#include <string>

#include "support/Loopback.h"

namespace testsupport {

inline std::map<std::string, std::string> testSettings(const std::string& root) {
  return {{"Config/EXTRACT", root + "/work"},
          {"Config/CIBLE", root + "/target"},
          {"Config/FLAG_FILE", root + "/work/MajDist.tmp"},
          {"Config/EXTRACT_MODE", "zip"},
          {"Config/LOCAL_DIR", "INTERNET"},
          {"Config/LOCAL_FILENAME", "liste.txt"},
          {"Communication/NOM_NOTES", "notes"},
          {"Communication/MOT_DE_PASSE_NOTES", "secret"},
          {"Communication/NOM_APPLICATION", "App"},
          {"Communication/LANGUE", "FR"},
          {"Communication/NUMERO_VERSION", "1.0"},
          {"Communication/PING_HOST", loopbackAddress(closedLoopbackPort())},
          {"Communication/RETRY_DELAY_MS", "0"},
          {"Communication/RETRY_WINDOW_S", "0"},
          {"Test/RECV_TIMEOUT_MS", "3000"},
          {"Test/RECV_TIMEOUT_DEFAULT_MS", "2000"}};
}

// The text of an Ondravel.ini holding the settings, one section per "Section/" prefix.
inline std::string iniText(const std::map<std::string, std::string>& settings) {
  std::map<std::string, std::string> sections;
  for (const auto& [key, value] : settings) {
    const size_t slash = key.find('/');
    sections[key.substr(0, slash)] += key.substr(slash + 1) + "=" + value + "\n";
  }
  std::string content;
  for (const auto& [section, lines] : sections) content += "[" + section + "]\n" + lines;
  return content;
}

}  // namespace testsupport
