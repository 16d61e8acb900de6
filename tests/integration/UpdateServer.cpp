/*
 * Builds real zip packages, lays them out as a depot directory and runs the ondravel-publish
 * program on it, either to fill a local directory or to fill the tree that nginx serves.
 * writeDepot is the common first step, and it keeps the package bytes so that tests can sign or
 * compare them. The publisher's output goes to a file in the scratch directory, whose text becomes
 * the exception message when a publication fails. Index changes made later run the publisher again
 * on the same server tree.
 */
#include "UpdateServer.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// The part sizes of the depot's "split" file for the given cut offsets.
std::string splitSizes(const std::vector<size_t>& cuts) {
  // Turns offsets into lengths: cuts 50 and 120 give "50\n70\n". The last part, whatever remains
  // of the package, is not listed.
  std::string sizes;
  size_t begin = 0;
  for (size_t cut : cuts) {
    sizes += std::to_string(cut - begin) + "\n";
    begin = cut;
  }
  return sizes;
}

}  // namespace

std::string stagedName(const std::string& name) {
  // "bin/run.sh*" becomes "bin/run.sh"; a name without the star comes back unchanged, and so does
  // an empty one.
  return (!name.empty() && name.back() == '*') ? name.substr(0, name.size() - 1) : name;
}

// The static counter gives each call its own tree, so packages built in the same scratch directory
// do not mix their files.
std::string buildZip(const TempDir& scratch, const std::map<std::string, std::string>& files) {
  static int counter = 0;
  const std::string tree = scratch.sub("tree" + std::to_string(++counter));
  run("rm -rf '" + tree + "' && mkdir -p '" + tree + "'");
  for (const auto& [name, content] : files) {
    const std::string path = tree + "/" + stagedName(name);
    run("mkdir -p \"$(dirname '" + path + "')\"");
    writeFile(path, content);
    // Before zipping, because the archive records the mode of each file as it is at that moment.
    if (name.back() == '*') run("chmod 755 '" + path + "'");
  }
  const std::string zip = tree + ".zip";
  // Zipping from inside the tree keeps the entry names relative to it, and -X leaves out extra
  // file attributes such as owner ids.
  if (run("cd '" + tree + "' && zip -q -r -X '" + zip + "' .") != 0) throw std::runtime_error("zip failed");
  return readFile(zip);
}

// The cuts must ascend and lie within the package. With 50 and 120 the parts hold 50 bytes, 70
// bytes and the rest; with no cuts the single part is the whole package.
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

// Both output streams go to the one file, so the error text is there for the caller to quote when
// the status is not 0.
int runPublisher(const std::vector<std::string>& arguments, const std::string& outputPath) {
  std::string command = shellQuote(ONDRAVEL_PUBLISH);
  for (const std::string& argument : arguments) command += " " + shellQuote(argument);
  return run(command + " > " + shellQuote(outputPath) + " 2>&1");
}

std::string publisherPython() {
  return "PYTHONPATH=" + shellQuote(std::filesystem::path(ONDRAVEL_PUBLISH).parent_path().string() + "/publisher") +
         " python3 -B";
}

// Has no leading slash: callers put "/" before it in a request line, or the server root and "/"
// for a path on disk.
std::string UpdateServer::partPath(const std::string& version, size_t index) {
  return std::string(kBase) + "/" + partLine(version, index);
}

// Pads the number to three digits: part 2 of 1.1 is "pkg/1.1/1.1.zip.002". The min keeps the
// unsigned subtraction from wrapping when the index has more than three digits.
std::string UpdateServer::partLine(const std::string& version, size_t index) {
  const std::string number = std::to_string(index);
  return "pkg/" + version + "/" + version + ".zip." + std::string(3 - std::min<size_t>(3, number.size()), '0') + number;
}

// The first argument has to be the action, since the error message names it. The vector is taken
// by value because the server, base and key options are added to it.
void UpdateServer::rewriteIndex(const NginxServer& nginx, std::vector<std::string> arguments) {
  const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
  arguments.insert(arguments.end(), {"--server", prefix, "--base", std::string("/") + kBase});
  if (!signKey.empty()) arguments.insert(arguments.end(), {"--sign-key", signKey});
  if (runPublisher(arguments, m_scratch.sub("rewrite.out")) != 0)
    throw std::runtime_error("ondravel-publish " + arguments.front() +
                             " failed: " + readFile(m_scratch.sub("rewrite.out")));
}

void UpdateServer::refreshIndex(const NginxServer& nginx, const std::string& lifetime) {
  rewriteIndex(nginx, {"--refresh-index", "--expires", lifetime});
}

void UpdateServer::setRollout(const NginxServer& nginx, const std::string& version, const std::string& schedule) {
  rewriteIndex(nginx, {"--rollout", version + "=" + schedule});
}

std::string UpdateServer::indexPath(const NginxServer& nginx) {
  return std::string(nginx.root()) + "/" + kBase + "/IndexVersion";
}

// An index that is already absent is no error: remove() then just returns false.
void UpdateServer::withdrawIndex(const NginxServer& nginx) { std::filesystem::remove(indexPath(nginx)); }

std::string UpdateServer::writeDepot(const std::string& currentVersion, const std::vector<PublishedVersion>& versions) {
  const std::string depot = m_scratch.sub("depot");
  // The starting version gets an empty files folder and no package; it is there as the base of the
  // order list.
  std::filesystem::create_directories(depot + "/" + currentVersion + "/files");
  std::string order = currentVersion + "\n";
  for (const PublishedVersion& version : versions) {
    const std::string folder = depot + "/" + version.name;
    std::filesystem::create_directories(folder);
    m_packages[version.name] = buildZip(m_scratch, version.files);
    writeFile(folder + "/package.zip", m_packages[version.name]);
    if (!version.info.empty()) writeFile(folder + "/description.txt", version.info + "\n");
    // An empty file is enough here: blocking and critical are told by the presence of the file,
    // not by its content.
    if (version.blocking) writeFile(folder + "/blocking", "");
    if (version.critical) writeFile(folder + "/critical", "");
    if (!version.channel.empty()) writeFile(folder + "/channel", version.channel + "\n");
    if (!version.cuts.empty()) writeFile(folder + "/split", splitSizes(version.cuts));
    order += version.name + "\n";
  }
  writeFile(depot + "/versions.txt", order);
  return depot;
}

// Each option is added only when its field is set, so an empty signKey publishes without a signing
// key and an empty expires leaves the lifetime to the publisher.
std::vector<std::string> UpdateServer::signing() const {
  std::vector<std::string> arguments;
  if (!signKey.empty()) arguments.insert(arguments.end(), {"--sign-key", signKey});
  if (!expires.empty()) arguments.insert(arguments.end(), {"--expires", expires});
  return arguments;
}

void UpdateServer::publishLocal(const std::string& directory, const std::string& currentVersion,
                                const std::vector<PublishedVersion>& versions) {
  std::vector<std::string> arguments = {writeDepot(currentVersion, versions),
                                        "--local",
                                        directory,
                                        "--list-name",
                                        "liste.txt",
                                        "--application",
                                        application};
  const std::vector<std::string> signs = signing();
  arguments.insert(arguments.end(), signs.begin(), signs.end());
  if (runPublisher(arguments, m_scratch.sub("publish.out")) != 0)
    throw std::runtime_error("ondravel-publish --local failed: " + readFile(m_scratch.sub("publish.out")));
}

void UpdateServer::publish(NginxServer& nginx, const std::string& currentVersion,
                           const std::vector<PublishedVersion>& versions) {
  const std::string depot = writeDepot(currentVersion, versions);
  const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
  // Each publication starts from an empty server, as a publisher who rebuilds it from nothing: a
  // version published again keeps the names of its parts, which the component must notice itself.
  // The live release index alone is kept, as a rebuilt server keeps it, so that the serial still
  // grows: the publisher takes the live one's and adds one.
  const std::string served = std::string(nginx.root()) + "/" + kBase;
  // Read before the removals below, which take away the tree it is served from. An empty string
  // means there was no index yet, as at a first publication.
  const std::string liveIndex =
      std::filesystem::exists(served + "/IndexVersion") ? readFile(served + "/IndexVersion") : "";
  std::filesystem::remove_all(prefix + "/publications");
  // Unlike remove_all, this takes away a link itself or an empty directory, and throws on a
  // directory that still has content.
  std::filesystem::remove(served);
  if (!liveIndex.empty()) {
    std::filesystem::create_directories(served);
    writeFile(served + "/IndexVersion", liveIndex);
  }
  std::vector<std::string> arguments = {depot,           "--server",  prefix,   "--base", std::string("/") + kBase,
                                        "--application", application, "--user", user,     "--password",
                                        password};
  const std::vector<std::string> signs = signing();
  arguments.insert(arguments.end(), signs.begin(), signs.end());
  if (runPublisher(arguments, m_scratch.sub("publish.out")) != 0)
    throw std::runtime_error("ondravel-publish failed: " + readFile(m_scratch.sub("publish.out")));
  // Comes last, so a failed publication throws before nginx is told of any configuration. Tests
  // call publish() before they start nginx.
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
}

}  // namespace testsupport
