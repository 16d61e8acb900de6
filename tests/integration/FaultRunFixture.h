#pragma once
// Whole update runs through the exports against nginx behind a fault gateway, and what a run
// must leave behind when it fails: the working directory resumable or clean, and in the target
// directory only versions staged whole.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/FaultGateway.h"

namespace testsupport {

// Deterministic bytes that no compressor shrinks, so that a package is as large as its content.
inline std::string noise(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// A version of three small parts, then one whose second part is large enough to fail inside.
inline const std::vector<PublishedVersion> kLargeSecondPart = {
    {"2.0",
     "",
     false,
     {{"a.txt", "a of 2.0"}, {"bin/run.sh*", "#!/bin/sh\necho 2.0\n"}, {"doc/readme", "r"}},
     {60, 200}},
    {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"b/c.bin", noise(30000)}}, {1000, 20000}}};

// Size and hash of a content: what a failed comparison of large files shows instead of the bytes.
inline std::string digest(const std::string& content) {
  return std::to_string(content.size()) + " bytes #" + std::to_string(std::hash<std::string>()(content));
}

inline std::map<std::string, std::string> digests(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> result;
  for (const auto& [name, content] : tree) result[name] = digest(content);
  return result;
}

// The tree an uninterrupted run stages for the first `count` versions: each one unpacked over the
// ones before.
inline std::map<std::string, std::string> stagedTree(const std::vector<PublishedVersion>& versions, size_t count) {
  std::map<std::string, std::string> tree;
  for (size_t i = 0; i < count && i < versions.size(); ++i) {
    for (const auto& [name, content] : versions[i].files) tree[stagedName(name)] = content;
  }
  return tree;
}

class FaultRunFixture : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
  }

  // Publishes the versions in nginx and puts the gateway in front of it as the update server.
  void startServer(const std::vector<PublishedVersion>& published) {
    versions = published;
    server.publish(nginx, "1.0", versions);
    packages = server.packages();
    nginx.start();
    gateway = std::make_unique<FaultGateway>(nginx.port());
    settings["Communication/URL_LANCEMENT"] = gateway->url("/updates");
  }

  // Runs the download thread to the target and waits, bounded, for its end.
  void runTo(const std::string& target, std::chrono::seconds limit = std::chrono::seconds(120)) {
    downloadUntil(target.c_str());
    ASSERT_TRUE(waitForRun(limit)) << "the run did not end";
  }

  // A value of section TELECHARGEMENT in the state file; "<absent>" when the key is not there.
  std::string stateValue(const std::string& key) const {
    std::istringstream lines(state());
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "<absent>";
  }

  // The target directory holds exactly the first `count` versions as an uninterrupted run stages
  // them, the flag file names the last of them (none when count is 0), and no scratch is left.
  void expectStaged(size_t count) const {
    EXPECT_EQ(digests(stagedTreeOf(dir.sub("target"))), digests(stagedTree(versions, count)));
    if (count == 0) {
      EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
    } else {
      EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")),
                versions[count - 1].name + "|" + realPath(dir.sub("target")) + "\n");
    }
    EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
  }

  // The run that follows a failure, without the fault: it stages every version and ends cleanly.
  void expectCompleteRun() {
    closeOndravel();
    initialise();
    ASSERT_EQ(versionCount(), versions.size());
    runTo(versions.back().name);
    expectCompleted();
  }

  // The run ended as an uninterrupted one: every version staged, every package stored whole.
  void expectCompleted() const {
    EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
    expectStaged(versions.size());
    for (const PublishedVersion& version : versions) {
      EXPECT_EQ(digest(readFile(dir.sub("work/MajListe/inter" + fileNameOf(version.name) + ".zip"))),
                digest(packages.at(version.name)))
          << version.name;
    }
    EXPECT_EQ(stateValue("FERMETURE"), "FIN_OK");
  }

  // The file name of a version's package: its name with the dots replaced.
  static std::string fileNameOf(std::string name) {
    for (char& c : name) c = c == '.' ? '_' : c;
    return name;
  }

  // Requests of part `index` of a version that reached the server.
  size_t partRequests(const std::string& version, size_t index) const {
    return gateway->count("/" + UpdateServer::partPath(version, index) + " ");
  }

  NginxServer nginx;
  UpdateServer server;
  std::unique_ptr<FaultGateway> gateway;
  // The versions offered and their packages, by version name.
  std::vector<PublishedVersion> versions;
  std::map<std::string, std::string> packages;
};

}  // namespace testsupport
