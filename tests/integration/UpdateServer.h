#pragma once
// Lays out an update server in nginx with the publishing tool, as users do: a depot of versions
// (the ZIP packages built here, split into parts), published into nginx's prefix, and the
// published configuration included in nginx's.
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
  bool critical = false;                     // DEPOT/<version>/critical: offered to every rollout bucket
  std::string channel = "";                  // DEPOT/<version>/channel; empty: none (the default channel)
};

// Builds the ZIP package of a tree with the zip program; executable entries keep their mode.
std::string buildZip(const TempDir& scratch, const std::map<std::string, std::string>& files);
// The package split at the given offsets.
std::vector<std::string> splitPackage(const std::string& package, const std::vector<size_t>& cuts);
// File path as staged: the "*" marking an executable dropped.
std::string stagedName(const std::string& name);
// Runs tools/ondravel-publish with the arguments (each quoted here); its exit status. Its output
// goes to outputPath.
int runPublisher(const std::vector<std::string>& arguments, const std::string& outputPath);
// The interpreter's command line with the publishing tool's package (tools/publisher) on its path,
// writing no byte code: followed by "-m MODULE ..." or "-c CODE".
std::string publisherPython();

class UpdateServer {
 public:
  static constexpr const char* kBase = "updates";

  // Publishes the current version as the baseline and every version after it, into nginx's prefix.
  void publish(NginxServer& nginx, const std::string& currentVersion, const std::vector<PublishedVersion>& versions);
  // Publishes the same depot as a local source into directory (--local, the list file liste.txt).
  void publishLocal(const std::string& directory, const std::string& currentVersion,
                    const std::vector<PublishedVersion>& versions);
  // Path below the document root of part i (from 1) of a version.
  static std::string partPath(const std::string& version, size_t index);
  const std::map<std::string, std::string>& packages() const { return m_packages; }
  // ondravel-publish --refresh-index on the live publication, with that expiry (--expires).
  void refreshIndex(const NginxServer& nginx, const std::string& expires);
  // ondravel-publish --rollout VERSION=SCHEDULE on the live publication.
  void setRollout(const NginxServer& nginx, const std::string& version, const std::string& schedule);
  // The served release index (the IndexVersion answer's file).
  static std::string indexPath(const NginxServer& nginx);
  // Withdraws the served release index: the server then answers as one published before the index
  // existed (IndexVersion: 404).
  static void withdrawIndex(const NginxServer& nginx);
  // The line of the file list naming part i of a version, as the server sends it.
  static std::string partLine(const std::string& version, size_t index);

  // The account and application the published server accepts.
  std::string user = "notes", password = "secret", application = "App";
  // A minisign secret key (made with -W) that signs every package, for --sign-key; empty: unsigned.
  std::string signKey;
  // The release index's lifetime for --expires; empty: the tool's default.
  std::string expires;

 private:
  // The depot of the versions, in the scratch folder; its path.
  std::string writeDepot(const std::string& currentVersion, const std::vector<PublishedVersion>& versions);
  // ondravel-publish with the arguments on the live publication (its --server, --base and, as
  // set, --sign-key added).
  void rewriteIndex(const NginxServer& nginx, std::vector<std::string> arguments);
  // --sign-key and --expires, as set.
  std::vector<std::string> signing() const;
  TempDir m_scratch;
  std::map<std::string, std::string> m_packages;
};

}  // namespace testsupport
