#pragma once
// Lays out the agents and packages of an update server in nginx: every version's ZIP package,
// split into parts, its file list, the version list and the confirmation agent.
#include <map>
#include <string>
#include <vector>

#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace testsupport {

struct PublishedVersion {
  std::string name;
  std::string info;
  bool blocking = false;
  std::map<std::string, std::string> files;  // relative path -> content; "*" at the end: executable
  std::vector<size_t> cuts;                  // part boundaries inside the package (none: one part)
};

// Builds the ZIP package of a tree with the zip program; executable entries keep their mode.
std::string buildZip(const TempDir& scratch, const std::map<std::string, std::string>& files);
// The package split at the given offsets.
std::vector<std::string> splitPackage(const std::string& package, const std::vector<size_t>& cuts);
// File path as staged: the "*" marking an executable dropped.
std::string stagedName(const std::string& name);

class UpdateServer {
 public:
  static constexpr const char* kBase = "updates";

  // Publishes every version; the version list answers the current version with all of them.
  void publish(NginxServer& nginx, const std::string& currentVersion, const std::vector<PublishedVersion>& versions);
  // Path below the document root of part i (from 1) of a version.
  static std::string partPath(const std::string& version, size_t index);
  const std::map<std::string, std::string>& packages() const { return m_packages; }
  // The lines of the file list of a version, as the server sends them.
  static std::string partLine(const std::string& version, size_t index);

 private:
  TempDir m_scratch;
  std::map<std::string, std::string> m_packages;
};

}  // namespace testsupport
