#include "UpdateServer.h"

#include <stdexcept>

namespace testsupport {

std::string stagedName(const std::string& name) {
  return (!name.empty() && name.back() == '*') ? name.substr(0, name.size() - 1) : name;
}

std::string buildZip(const TempDir& scratch, const std::map<std::string, std::string>& files) {
  static int counter = 0;
  const std::string tree = scratch.sub("tree" + std::to_string(++counter));
  run("rm -rf '" + tree + "' && mkdir -p '" + tree + "'");
  for (const auto& [name, content] : files) {
    const std::string path = tree + "/" + stagedName(name);
    run("mkdir -p \"$(dirname '" + path + "')\"");
    writeFile(path, content);
    if (name.back() == '*') run("chmod 755 '" + path + "'");
  }
  const std::string zip = tree + ".zip";
  if (run("cd '" + tree + "' && zip -q -r -X '" + zip + "' .") != 0) throw std::runtime_error("zip failed");
  return readFile(zip);
}

std::vector<std::string> splitPackage(const std::string& package, const std::vector<size_t>& cuts) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t cut : cuts) {
    parts.push_back(package.substr(begin, cut - begin));
    begin = cut;
  }
  parts.push_back(package.substr(begin));
  return parts;
}

std::string UpdateServer::partPath(const std::string& version, size_t index) {
  return std::string(kBase) + "/pkg/" + version + "/part" + std::to_string(index);
}

// The first line starts with '/', the others are relative to the server URL: both forms are used.
std::string UpdateServer::partLine(const std::string& version, size_t index) {
  const std::string line = "pkg/" + version + "/part" + std::to_string(index);
  return index == 1 ? "/" + line : line;
}

void UpdateServer::publish(NginxServer& nginx, const std::string& currentVersion,
                           const std::vector<PublishedVersion>& versions) {
  const std::string base = kBase;
  std::string list = "1\n";
  for (const PublishedVersion& version : versions) {
    list += "~" + version.name + "\n" + (version.info.empty() ? "" : version.info + "\n") + (version.blocking ? "+\n" : "");
    const std::string package = buildZip(m_scratch, version.files);
    m_packages[version.name] = package;
    const std::vector<std::string> parts = splitPackage(package, version.cuts);
    std::string fileList = "depot/" + version.name + "\n";
    for (size_t i = 1; i <= parts.size(); ++i) {
      nginx.addFile(partPath(version.name, i), parts[i - 1]);
      fileList += partLine(version.name, i) + "\n";
    }
    nginx.setAgentAnswer(base + "/URLVersion", version.name, fileList);
    nginx.setAgentAnswer(base + "/ConfirmeTelechargement", version.name, "OK\n");
  }
  nginx.setAgentAnswer(base + "/Bienvenue", "", "Bienvenue\n");
  nginx.setAgentAnswer(base + "/DetermineVersion", currentVersion, list);
  if (!versions.empty()) nginx.setAgentAnswer(base + "/DetermineVersion", versions.back().name, "0\n");
}

}  // namespace testsupport
