// Runs against servers published by ondravel-publish with their release index signed by the real
// minisign program: what a frozen, rolled-back, mixed or endless answer leaves, through the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/LogCapture.h"
#include "support/Minisign.h"
#include "support/UnevenBytes.h"

namespace {

using namespace testsupport;

std::string agent(const std::string& name, const std::string& version) {
  return "GET /updates/" + name + "?openagent&Langue=FR&nom=App&passwd=T44&version=" + version + " HTTP/1.1";
}

std::string part(const std::string& version, size_t index) {
  return "GET /" + UpdateServer::partPath(version, index) + " HTTP/1.1";
}

std::vector<std::string> requestLines(const std::vector<AccessEntry>& log, size_t from = 0) {
  std::vector<std::string> lines;
  for (size_t i = from; i < log.size(); ++i) lines.push_back(log[i].requestLine);
  return lines;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The bytes with the one in their middle changed.
std::string withOneByteChanged(std::string bytes) {
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  return bytes;
}

// The instant an index's `expires` line names.
std::time_t expiryOf(const std::string& index) {
  const size_t at = index.find("\nexpires ");
  std::tm parts{};
  if (at == std::string::npos || !strptime(index.c_str() + at + 9, "%Y-%m-%dT%H:%M:%SZ", &parts)) return 0;
  return timegm(&parts);
}

const Codes kSuccess{code::kResultSuccess, code::kOk, code::kNoDetail};

Codes queryRefused(int32_t secondary) { return Codes{code::kResultDiscoveryFailed, code::kVersionFailed, secondary}; }
Codes runRefused(int32_t secondary) { return Codes{code::kResultSuccess, code::kVersionFailed, secondary}; }

// A source published with its index signed by the key that the host holds.
class IndexedSource : public ComponentFixture {
 public:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    settings["Security/PUBLIC_KEY"] = key.publicKeyLine();
    server.signKey = key.secretKeyFile();
  }

  // A version query, then a run to the target when one is offered; the codes after each.
  uint32_t query() {
    closeOndravel();
    initialise();
    return versionCount();
  }
  Codes runTo(const std::string& target) {
    downloadUntil(target.c_str());
    EXPECT_TRUE(waitForRun());
    return codes();
  }

  MinisignKey key;
  UpdateServer server;
};

class RunIndex : public IndexedSource {
 public:
  void SetUp() override {
    IndexedSource::SetUp();
    if (IsSkipped()) return;
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
  }

  void start(const std::vector<PublishedVersion>& versions, const std::string& current = "1.0") {
    server.publish(nginx, current, versions);
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }
  // Published again over the running server; the serial goes on from the live one's.
  void republish(const std::vector<PublishedVersion>& versions, const std::string& current = "1.0") {
    server.publish(nginx, current, versions);
    nginx.stop();
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  std::string agentAnswer(const std::string& agentName, const std::string& version) const {
    return nginx.root() + "/updates/" + agentName + ".answers/" + version;
  }
  std::vector<std::string> requestsSince(size_t from, size_t atLeast) const {
    return requestLines(nginx.waitForAccessLog(from + atLeast), from);
  }

  NginxServer nginx;
};

const std::vector<PublishedVersion> kFirst = {
    {"1.1", "Premiere.", false, {{"a.txt", "a of 1.1"}, {"b.bin", unevenBytes(3000, 1)}}, {400, 900}},
    {"1.2", "Seconde.", false, {{"a.txt", "a of 1.2"}}, {}}};
// The same versions published again with other content, descriptions and parts.
const std::vector<PublishedVersion> kSecond = {
    {"1.1", "Premiere, corrigee.", false, {{"a.txt", "a of 1.1, again"}, {"b.bin", unevenBytes(3000, 2)}}, {700}},
    {"1.2", "Seconde.", false, {{"a.txt", "a of 1.2"}}, {}}};

TEST_F(RunIndex, AGoodRunAsksForTheIndexBeforeTheListsAndRecordsItsSerial) {
  start(kFirst);
  LogCapture log;
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(codes(), kSuccess);
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  const std::vector<std::string> lines = requestsSince(0, 13);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], agent("IndexVersion", "1.0"));
  EXPECT_EQ(lines[2], agent("DetermineVersion", "1.0"));
  EXPECT_EQ(lines[4], agent("IndexVersion", "1.0"));
  EXPECT_EQ(lines[5], agent("URLVersion", "1.1"));
  EXPECT_NE(readFile(dir.sub("work/.ondravel-serial")).find("App server 1 "), std::string::npos);
  EXPECT_FALSE(log.contains("non vérifié"));
}

// The host's clock passes the index's expiry: nothing is offered until the publisher refreshes it,
// which touches no part.
TEST_F(RunIndex, AnExpiredIndexOffersNothingUntilItIsRefreshed) {
  server.expires = "2s";
  start(kFirst);
  const std::time_t expiry = expiryOf(readFile(UpdateServer::indexPath(nginx)));
  ASSERT_NE(expiry, 0);
  ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) >= expiry; }, std::chrono::seconds(10)));
  const std::string partBefore = readFile(nginx.root() + "/" + UpdateServer::partPath("1.1", 1));

  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexExpired));
  const size_t refusedAt = nginx.waitForAccessLog(3).size();
  for (const std::string& line : requestLines(nginx.accessLog()))
    EXPECT_EQ(line.find("DetermineVersion"), std::string::npos) << line;

  server.refreshIndex(nginx, "7d");
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  EXPECT_EQ(readFile(nginx.root() + "/" + UpdateServer::partPath("1.1", 1)), partBefore);
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(refusedAt + 12));
  // Each part once: the refused query fetched none, the refresh renamed none.
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(countOf(lines, part("1.1", i)), 1u) << i;
}

// A rebuilt server keeps its serial going up; the first publication's genuine, signed index served
// after the second one was seen is a replay.
TEST_F(RunIndex, AnOlderPublicationsIndexIsRefusedAfterANewerOneWasSeen) {
  start(kFirst);
  const std::string older = readFile(UpdateServer::indexPath(nginx));
  republish(kSecond);
  ASSERT_EQ(query(), 2u);
  EXPECT_NE(readFile(dir.sub("work/.ondravel-serial")).find("App server 2 "), std::string::npos);

  writeFile(UpdateServer::indexPath(nginx), older);
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexRolledBack));
}

TEST_F(RunIndex, AnAnswerOrAFileListOfAnotherPublicationIsRefusedBeforeItIsUsed) {
  start(kFirst);
  const std::string versionList = readFile(agentAnswer("DetermineVersion", "1.0"));
  const std::string fileList = readFile(agentAnswer("URLVersion", "1.1"));
  republish(kSecond);
  const std::string currentList = readFile(agentAnswer("DetermineVersion", "1.0"));
  ASSERT_NE(versionList, currentList);
  ASSERT_NE(fileList, readFile(agentAnswer("URLVersion", "1.1")));

  writeFile(agentAnswer("DetermineVersion", "1.0"), versionList);
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexNotNamed));

  writeFile(agentAnswer("DetermineVersion", "1.0"), currentList);
  writeFile(agentAnswer("URLVersion", "1.1"), fileList);
  ASSERT_EQ(query(), 2u);
  const size_t before = nginx.waitForAccessLog(4).size();
  EXPECT_EQ(runTo("1.2"), runRefused(code::kIndexNotNamed));
  for (const std::string& line : requestsSince(before, 2)) EXPECT_EQ(line.find("/pkg/"), std::string::npos) << line;
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
}

TEST_F(RunIndex, APartLongerThanTheIndexSaysIsCutAtItsSize) {
  start(kFirst);
  const std::string partFile = nginx.root() + "/" + UpdateServer::partPath("1.1", 1);
  const size_t size = readFile(partFile).size();
  writeFile(partFile, readFile(partFile) + std::string(size_t{1} << 20, 'x'));
  ASSERT_EQ(query(), 2u);
  LogCapture log;
  EXPECT_EQ(runTo("1.2"), runRefused(code::kIndexMismatch));
  // Refused by the transfer's bound (announced beyond it), not read in full and measured after.
  EXPECT_TRUE(log.contains("réponse trop longue", "ERROR"));
  const std::string received = dir.sub("work/inter1.tmp");
  EXPECT_TRUE(!fileExists(received) || std::filesystem::file_size(received) <= size);
  EXPECT_FALSE(fileExists(dir.sub("work/inter1_1.zip")));
  EXPECT_EQ(countOf(requestLines(nginx.waitForAccessLog(8)), part("1.1", 2)), 0u);
}

TEST_F(RunIndex, APartWithOneChangedByteIsRefusedBeforeTheNextPartIsAskedFor) {
  start(kFirst);
  const std::string partFile = nginx.root() + "/" + UpdateServer::partPath("1.1", 1);
  writeFile(partFile, withOneByteChanged(readFile(partFile)));
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(runTo("1.2"), runRefused(code::kIndexMismatch));
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(8));
  EXPECT_GE(countOf(lines, part("1.1", 1)), 1u);
  EXPECT_EQ(countOf(lines, part("1.1", 2)), 0u);
  EXPECT_FALSE(fileExists(dir.sub("work/inter1_1.zip")));
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
}

// The parts before a refused one stay joined, each held to its digest: once the server serves the
// part right, the next run goes on from it.
TEST_F(RunIndex, ARunAfterARefusedPartGoesOnFromIt) {
  start(kFirst);
  const std::string partFile = nginx.root() + "/" + UpdateServer::partPath("1.1", 2);
  const std::string good = readFile(partFile);
  writeFile(partFile, withOneByteChanged(good));
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(runTo("1.2"), runRefused(code::kIndexMismatch));
  const std::vector<std::string> refused = requestLines(nginx.waitForAccessLog(9));
  EXPECT_EQ(countOf(refused, part("1.1", 3)), 0u);

  writeFile(partFile, good);
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1_1.zip")), server.packages().at("1.1"));
  const std::vector<std::string> lines = requestsSince(refused.size(), 8);
  EXPECT_EQ(countOf(lines, part("1.1", 1)), 0u);
  EXPECT_EQ(countOf(lines, part("1.1", 2)), 1u);
}

// The version is published again under its name with other content: the stored package is not
// the index's, so it is fetched anew instead of staged again.
TEST_F(RunIndex, ARepublishedVersionReachesAHostThatStoredTheOldPackage) {
  start(kFirst);
  ASSERT_EQ(query(), 2u);
  ASSERT_EQ(runTo("1.1"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1");
  republish(kSecond);
  LogCapture log;
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(versionInfo(0).saved, 1u);
  const size_t before = nginx.waitForAccessLog(1).size();
  EXPECT_EQ(runTo("1.1"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1, again");
  EXPECT_EQ(countOf(requestsSince(before, 3), agent("URLVersion", "1.1")), 1u);
  EXPECT_TRUE(log.contains("téléchargé à nouveau", "WARN"));
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1_1.zip")), server.packages().at("1.1"));
}

// A host at 2.0 whose version list was edited to offer the genuine, signed 1.0.
TEST_F(RunIndex, AnEditedListOfferingAnEarlierVersionIsRefused) {
  start({{"1.0", "Ancienne.", false, {{"a.txt", "a of 1.0"}}, {}},
         {"2.0", "Actuelle.", false, {{"a.txt", "a of 2.0"}}, {}}},
        "0.9");
  settings["Communication/NUMERO_VERSION"] = "2.0";
  writeFile(agentAnswer("DetermineVersion", "2.0"), "1\n~1.0\nAncienne.\n");
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexNotNamed));
  downloadUntil("1.0");
  EXPECT_TRUE(waitForRun());
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
}

// A server published before the index existed: refused under a key, accepted with
// [Security] REQUIRE_INDEX=0, its packages still verified.
TEST_F(RunIndex, RequireIndexZeroAcceptsAServerWithoutAnIndex) {
  start(kFirst);
  UpdateServer::withdrawIndex(nginx);
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexMissing));

  settings["Security/REQUIRE_INDEX"] = "0";
  LogCapture log;
  ASSERT_EQ(query(), 2u);
  log.clear();
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  EXPECT_EQ(log.count("REQUIRE_INDEX=0"), 1u);
  EXPECT_EQ(log.count("Paquet vérifié"), 2u);
}

}  // namespace

namespace {

// A local source as ondravel-publish --local writes it, its index beside the list file.
class LocalRunIndex : public IndexedSource {
 public:
  void SetUp() override {
    IndexedSource::SetUp();
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
  }
};

TEST_F(LocalRunIndex, AGoodRunReadsTheIndexBesideTheListAndRecordsItsSerial) {
  server.publishLocal(dir.sub("depot"), "1.0", kFirst);
  ASSERT_TRUE(fileExists(dir.sub("depot/liste.txt.index.minisig")));
  ASSERT_EQ(query(), 2u);
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  EXPECT_NE(readFile(dir.sub("work/.ondravel-serial")).find("App local 1 "), std::string::npos);
}

TEST_F(LocalRunIndex, AnExpiredIndexOrAnEditedListOffersNothing) {
  server.expires = "2s";
  server.publishLocal(dir.sub("depot"), "1.0", kFirst);
  const std::time_t expiry = expiryOf(readFile(dir.sub("depot/liste.txt.index")));
  ASSERT_NE(expiry, 0);
  ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) >= expiry; }, std::chrono::seconds(10)));
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexExpired));

  server.expires = "7d";
  server.publishLocal(dir.sub("depot"), "1.0", kFirst);
  writeFile(dir.sub("depot/liste.txt"), readFile(dir.sub("depot/liste.txt")) + "~9.9\n");
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(codes(), queryRefused(code::kIndexNotNamed));
}

}  // namespace
