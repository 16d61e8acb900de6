// The release index that ondravel-publish writes, read as the README states its format: its lines
// against what nginx serves for each agent answer and part, its minisign signature, its serial across
// publications and refreshes, its expiry, and the local source's index file.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostProgram.h"
#include "UpdateServer.h"
#include "hostkit/CPassword.h"
#include "support/Minisign.h"
#include "support/NginxServer.h"
#include "support/UnevenBytes.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Publishes small depots with ondravel-publish and checks the release index from outside, with
// minisign, sha256sum, curl and nginx giving the values to compare with. Small readers take the
// index apart: splitAnswer() parts a served answer into index and signature, versionsOf() groups
// the lines by version, and headerField() finds a single value. PublishedIndex serves the tests
// that look at files alone; ServedIndex adds a running nginx. Within a test the publications build
// on one another, because the next serial comes from the index already in place, so their order
// matters.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  // Splitting at single blanks keeps an empty word between two blanks, so a doubled blank in the
  // index shifts the fields and shows up in the comparisons. An empty line gives no words, so a
  // caller that reads words[0] needs a line with text.
  for (std::string word; std::getline(stream, word, ' ');) words.push_back(word);
  return words;
}

// The index and the signature of an IndexVersion answer: the index runs to its first line "end".
std::pair<std::string, std::string> splitAnswer(const std::string& answer) {
  // The mark is five characters long, so the index keeps its closing "end" line and the signature
  // starts right after it: in "a\nend\nsig" the mark is at 1, the index is the first 6 characters
  // and the signature is "sig". Without the mark the signature comes back empty, which callers can
  // test for.
  const size_t end = answer.find("\nend\n");
  if (end == std::string::npos) return {answer, ""};
  return {answer.substr(0, end + 5), answer.substr(end + 5)};
}

// What the index says of one version: its version line, the fields of its answer lines by agent,
// its package line's fields, its part lines in order.
struct IndexedVersion {
  // The keyword stays at index 0, so the version's name is version[1].
  std::vector<std::string> version;
  std::map<std::string, std::string> answers;  // agent -> "SIZE DIGEST"
  std::string package;                         // "SIZE DIGEST"
  // Each keeps its keyword too: "part", the path, the size and the digest.
  std::vector<std::vector<std::string>> parts;
};

// The lines of an index from the first version line on, by version.
std::vector<IndexedVersion> versionsOf(const std::string& index) {
  std::vector<IndexedVersion> versions;
  for (const std::string& line : linesOf(index)) {
    const std::vector<std::string> words = wordsOf(line);
    if (words[0] == "version") versions.push_back({words, {}, {}, {}});
    // Lines ahead of the first version line belong to no version, and back() on an empty vector
    // would be undefined.
    if (versions.empty()) continue;
    // A line with another number of fields is dropped, so a malformed answer shows up later as a
    // missing one. Size and digest are joined with a blank, the form that measured() returns.
    if (words[0] == "answer" && words.size() == 4) versions.back().answers[words[1]] = words[2] + " " + words[3];
    if (words[0] == "package" && words.size() == 3) versions.back().package = words[1] + " " + words[2];
    // Kept whatever its length; the test that reads the parts asserts the four fields itself.
    if (words[0] == "part") versions.back().parts.push_back(words);
  }
  return versions;
}

// The field of one of the first lines of an index ("serial", "expires", ...).
std::string headerField(const std::string& index, const std::string& keyword) {
  for (const std::string& line : linesOf(index)) {
    const std::vector<std::string> words = wordsOf(line);
    // The first matching line wins and just its second word is returned, so this suits values
    // without blanks. A keyword that is not there gives "".
    if (words.size() >= 2 && words[0] == keyword) return words[1];
  }
  return "";
}

// Reads a UTC time into seconds since the epoch. strptime returns null when the text does not
// match and otherwise points behind what it read, so trailing characters are refused as well.
// timegm takes the fields as UTC, where mktime would apply the machine's time zone. Anything
// unreadable gives -1, which fails the tests' lower bounds.
time_t timeOf(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return end && *end == '\0' ? timegm(&parts) : -1;
}

// Gives each test its own temporary folder and its own minisign key pair, and the helpers that
// measure files and check signatures with outside tools.
class PublishedIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so key stays null; googletest then does not run the test
    // body, which is why the tests can use key without checking it.
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    key = std::make_unique<MinisignKey>();
  }
  // Adds no depot, because --refresh-index, --rollout and --report work without one. Each run's
  // output replaces that of the run before, so output() speaks of the last run: tests that publish
  // repeatedly expect exactly one line after a refusal.
  int publish(std::vector<std::string> arguments) { return runPublisher(arguments, dir.sub("publish.out")); }
  std::string output() const { return readFile(dir.sub("publish.out")); }
  std::string depot() const { return dir.sub("depot"); }
  // The size and SHA-256 digest of a file as the index gives them, the digest from sha256sum.
  std::string measured(const std::string& path) const {
    const std::string out = dir.sub("sha256.out");
    EXPECT_EQ(run("sha256sum " + shellQuote(path) + " > " + shellQuote(out)), 0) << path;
    // sha256sum starts its line with the digest in 64 hexadecimal digits, followed by the file
    // name, so the first 64 characters are the digest alone.
    return std::to_string(fs::file_size(path)) + " " + readFile(out).substr(0, 64);
  }
  // Goes through a scratch file so that text put together in memory is measured in the same way as
  // a file on disk.
  std::string measuredText(const std::string& text) const {
    writeFile(dir.sub("measured"), text);
    return measured(dir.sub("measured"));
  }
  // minisign -V's verdict on the text under the signature; what it printed goes to said.
  int verify(const std::string& text, const std::string& signature, std::string& said) const {
    // minisign looks for the signature at the signed file's name with .minisig added unless told
    // otherwise, so these two names must stay a pair.
    writeFile(dir.sub("signed"), text);
    writeFile(dir.sub("signed.minisig"), signature);
    // Both output streams go to one file, so said also holds minisign's explanation when the check
    // fails.
    const int status = run("minisign -V -p " + shellQuote(key->publicKeyFile()) + " -m " +
                           shellQuote(dir.sub("signed")) + " > " + shellQuote(dir.sub("verify.out")) + " 2>&1");
    said = readFile(dir.sub("verify.out"));
    return status;
  }
  // The trusted comment an index's signature must carry: its own first lines.
  static std::string trustedComment(const std::string& index) {
    // For a first publication of App this is "Trusted comment: application=App serial=1
    // expires=..." and a line end, as minisign prints it. The line end makes a longer comment fail
    // the search.
    return "Trusted comment: application=" + headerField(index, "application") +
           " serial=" + headerField(index, "serial") + " expires=" + headerField(index, "expires") + "\n";
  }
  // Two separate checks: the signature fits the text, and its trusted comment carries the stamp of
  // this very index. A signature whose comment still had an earlier serial or expiry would pass
  // the first and fail the second.
  void expectSignedByTheKey(const std::string& index, const std::string& signature) const {
    std::string said;
    EXPECT_EQ(verify(index, signature, said), 0) << said;
    EXPECT_NE(said.find(trustedComment(index)), std::string::npos) << said;
  }

  TempDir dir;
  // Made in SetUp rather than with the fixture, since making a key needs minisign to be installed.
  std::unique_ptr<MinisignKey> key;
};

// Adds an nginx that a test starts on the publisher's own configuration, and curl requests against
// it. It skips for the want of minisign too, even where a test signs nothing.
class ServedIndex : public PublishedIndex {
 protected:
  void SetUp() override {
    PublishedIndex::SetUp();
    // A skip in the base class returns from the base SetUp alone, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
  }
  // curl's status for a path of the server; the body goes to the file body.
  std::string fetch(const std::string& path, const std::string& credentials = "notes:secret") {
    // curl's own exit status is not looked at: without an HTTP answer it writes 000 as the code,
    // which fails the comparison with 200. Empty credentials leave out -u, for a request without
    // an account. The body file is shared, so a caller has to read it before the next fetch.
    run("curl -s --max-time 10 " + (credentials.empty() ? std::string() : "-u " + shellQuote(credentials) + " ") +
        "-o " + shellQuote(body()) + " -w '%{http_code}' " + shellQuote(nginx.url(path)) + " > " +
        shellQuote(dir.sub("status")));
    return readFile(dir.sub("status"));
  }
  std::string body() const { return dir.sub("body"); }
  // The default password is made for the name App, so a test that uses it has to publish with
  // --application App. The parts go into the address as they stand, without encoding.
  static std::string agent(const std::string& name, const std::string& version,
                           const std::string& password = CPassword::makePassword("App", 256)) {
    return "/updates/" + name + "?openagent&Langue=FR&nom=App&passwd=" + password + "&version=" + version;
  }

  // Started by the test and not in SetUp, because the configuration it includes exists only after
  // a publication.
  NginxServer nginx;
};

TEST_F(ServedIndex, ItsLinesAndDigestsAreWhatNginxServesAndItsSignatureHolds) {
  writeDepot(depot(),
             {{"1.0", {{"a", "0"}}, "", false, 0, ""},
              {"1.1", {{"a", unevenBytes(300, 1)}, {"run*", "#!/bin/sh\n"}}, "Ligne une.\nDeux.\n", true, 0, ""},
              {"1.2", {{"b", unevenBytes(500, 2)}}, "Majeure.\n", false, 1, "50"}});
  // The publisher writes its pages below PREFIX/html and its configuration below PREFIX/nginx, so
  // the prefix is the parent of the folder that nginx serves.
  const std::string prefix = fs::path(nginx.root()).parent_path().string();
  ASSERT_EQ(publish({depot(), "--server", prefix, "--local", dir.sub("local"), "--application", "App", "--user",
                     "notes", "--password", "secret", "--part-size", "100", "--sign-key", key->secretKeyFile()}),
            0)
      << output();
  // The two files come from the publication above and have to be included before nginx starts.
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
  nginx.start();

  // One answer whatever the version argument, behind the account and the application, as the other agents.
  ASSERT_EQ(fetch(agent("IndexVersion", "1.0")), "200") << nginx.errorLog();
  // Copied now because the next fetch writes over the body. The loop then asks for another
  // published version and for 7.7, which the depot does not have, and expects the same bytes.
  const std::string answer = readFile(body());
  for (const char* version : {"1.2", "7.7"}) {
    EXPECT_EQ(fetch(agent("IndexVersion", version)), "200") << version;
    EXPECT_TRUE(readFile(body()) == answer) << version;
  }
  // The account is right here and the application's password wrong, hence 403; the next two
  // requests fail at the account, hence 401.
  EXPECT_EQ(fetch(agent("IndexVersion", "1.0", "T45")), "403");
  EXPECT_EQ(fetch(agent("IndexVersion", "1.0"), ""), "401");
  EXPECT_EQ(fetch(agent("IndexVersion", "1.0"), "notes:wrong"), "401");

  const auto [index, signature] = splitAnswer(answer);
  ASSERT_FALSE(signature.empty()) << answer;
  expectSignedByTheKey(index, signature);
  const std::vector<std::string> lines = linesOf(index);
  // Guards the fixed positions read below.
  ASSERT_GE(lines.size(), 5u) << index;
  EXPECT_EQ(lines[0], "ondravel-index 1");
  EXPECT_EQ(lines[1], "application App");
  EXPECT_EQ(lines[2], "serial 1");
  // timeOf gives -1 for a malformed time, so this checks the form as well as the value.
  EXPECT_GT(timeOf(headerField(index, "expires")), std::time(nullptr)) << lines[3];
  EXPECT_EQ(lines.back(), "end");

  const std::vector<IndexedVersion> versions = versionsOf(index);
  ASSERT_EQ(versions.size(), 3u) << index;
  // The second number is 1 for 1.1, whose depot entry has the flag true; the first is 1 for 1.2,
  // whose entry has a 1 after its flag. Without --changed-only the form is "whole" throughout.
  const std::vector<std::vector<std::string>> named = {{"version", "1.0", "0", "0", "whole"},
                                                       {"version", "1.1", "0", "1", "whole"},
                                                       {"version", "1.2", "1", "0", "whole"}};
  for (size_t at = 0; at < versions.size(); ++at) {
    const IndexedVersion& indexed = versions[at];
    ASSERT_EQ(indexed.version, named[at]);
    const std::string& name = indexed.version[1];
    // Every answer a host reads for the version, the baseline's signature excepted: it has none.
    std::vector<std::string> agents = {"DetermineVersion", "URLVersion"};
    // Only the baseline goes without a signature answer; the last line of the test sees nginx
    // answer 404 for it. Comparing the number of answers as well catches an index line for an
    // agent not listed here.
    if (at > 0) agents.push_back("SignatureVersion");
    EXPECT_EQ(indexed.answers.size(), agents.size()) << name;
    for (const std::string& agentName : agents) {
      ASSERT_EQ(fetch(agent(agentName, name)), "200") << agentName << " " << name;
      // The count comes first because at() would throw for a missing agent; "" then fails as an
      // ordinary comparison with the agent's name in the message.
      EXPECT_EQ(indexed.answers.count(agentName) ? indexed.answers.at(agentName) : "", measured(body()))
          << agentName << " " << name;
    }
    // The parts in the order of the file list, each as nginx sends it, and the package they make.
    ASSERT_EQ(fetch(agent("URLVersion", name)), "200");
    const std::vector<std::string> fileList = linesOf(readFile(body()));
    // The file list has one line ahead of the part names, so three parts make four lines and part
    // 0 is found at fileList[1]. The assertion keeps that index in range.
    ASSERT_EQ(indexed.parts.size() + 1, fileList.size()) << name;
    std::string joined;
    for (size_t part = 0; part < indexed.parts.size(); ++part) {
      const std::vector<std::string>& fields = indexed.parts[part];
      ASSERT_EQ(fields.size(), 4u) << name;
      EXPECT_EQ(fields[1], fileList[part + 1]) << name;
      ASSERT_EQ(fetch("/updates/" + fields[1]), "200") << fields[1];
      EXPECT_EQ(fields[2] + " " + fields[3], measured(body())) << fields[1];
      // Taken before the next pass of the loop fetches over the body.
      joined += readFile(body());
    }
    // Holds even for 1.0 with parts of 100 bytes: a ZIP of one file with a one-byte name and one
    // byte of content takes at least 30+1+1 bytes for the entry, 46+1 in the directory and 22 at
    // the end, 101 in all. Without a second part the order of the parts would go untested.
    EXPECT_GE(indexed.parts.size(), 2u) << name;
    EXPECT_EQ(indexed.package, measuredText(joined)) << name;
    std::string fileName = name;
    // The local source writes the dots of a version as underscores: 1.1 is in inter1_1.zip. That
    // file is not cut into parts, so it can stand against the joined ones.
    std::replace(fileName.begin(), fileName.end(), '.', '_');
    EXPECT_TRUE(joined == readFile(dir.sub("local/inter" + fileName + ".zip"))) << name;
  }
  EXPECT_EQ(fetch(agent("SignatureVersion", "1.0")), "404");
}

// Every file below the folders with its content and modification time, but the indexes: what a
// refresh leaves as it was.
std::map<std::string, std::string> filesAndTimes(const std::vector<std::string>& folders) {
  // A map keyed by path makes two snapshots comparable whatever order the folders are walked in.
  // Files added or removed change the key set, so they show up as well as changed ones.
  std::map<std::string, std::string> entries;
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::canonical(folder))) {
      const std::string name = entry.path().filename().string();
      // The channels' indexes are IndexVersion.answers/_<channel>.
      const bool index = name == "IndexVersion" || name.find(".index") != std::string::npos ||
                         entry.path().parent_path().filename() == "IndexVersion.answers";
      // The ".index" test also leaves out the signature beside a local index,
      // liste.txt.index.minisig, which is written again together with it.
      if (!entry.is_regular_file() || index) continue;
      // The time is joined to the content, so a file rewritten with the same bytes still counts as
      // touched.
      entries[entry.path().string()] = readFile(entry.path().string()) + "@" +
                                       std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
  }
  return entries;
}

// The index without its first four lines, which a refresh stamps again.
std::string afterTheStamp(const std::string& index) {
  // The four lines are the format, the application, the serial and the expiry. Each step moves to
  // the character after a line end, so the index must have at least those four lines.
  size_t at = 0;
  for (int line = 0; line < 4 && at != std::string::npos; ++line) at = index.find('\n', at) + 1;
  return index.substr(at);
}

TEST_F(PublishedIndex, TheSerialGrowsWithEveryPublicationARebuiltDepotAndARefresh) {
  const std::string server = dir.sub("server"), local = dir.sub("local");
  const std::string served = server + "/html/updates/IndexVersion", localIndex = local + "/liste.txt.index";
  const auto depotOf = [&](const std::string& content) {
    // The whole depot goes, so nothing kept in it could carry a serial over; what is left is the
    // published index.
    fs::remove_all(depot());
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", content}}, "", false, 0, ""}});
  };
  const auto serials = [&] {
    // The served file holds index and signature in one, so it is split first. The local index has
    // its signature in a file of its own.
    return std::make_pair(headerField(splitAnswer(readFile(served)).first, "serial"),
                          headerField(readFile(localIndex), "serial"));
  };
  const std::vector<std::string> both = {"--server",      server, "--local",    local,
                                         "--application", "App",  "--sign-key", key->secretKeyFile()};
  // Takes the options by value and puts the depot first, as the publisher expects it.
  const auto publishInto = [&](std::vector<std::string> outputs) {
    outputs.insert(outputs.begin(), depot());
    return publish(outputs);
  };
  depotOf("1");
  ASSERT_EQ(publishInto(both), 0) << output();
  EXPECT_EQ(serials(), std::make_pair(std::string("1"), std::string("1")));
  // The same depot again: unchanged content still takes the next serial, so 1 becomes 2.
  ASSERT_EQ(publishInto(both), 0) << output();
  EXPECT_EQ(serials(), std::make_pair(std::string("2"), std::string("2")));
  depotOf("rebuilt");  // a depot made again from nothing: the serial is the live index's
  ASSERT_EQ(publishInto(both), 0) << output();
  EXPECT_EQ(serials(), std::make_pair(std::string("3"), std::string("3")));
  // The server alone moves on to 4 while the local source stays at 3. The refresh below needs this
  // difference to show which of the two it counts from.
  ASSERT_EQ(publishInto({"--server", server, "--application", "App", "--sign-key", key->secretKeyFile()}), 0)
      << output();
  EXPECT_EQ(serials(), std::make_pair(std::string("4"), std::string("3")));

  // A refresh of both takes the serial after the higher one and touches nothing but the indexes.
  const auto before = filesAndTimes({server, local});
  // Both texts are saved before the refresh, for comparing all that follows the stamp.
  const std::string servedBefore = splitAnswer(readFile(served)).first, localBefore = readFile(localIndex);
  const std::vector<std::string> refresh = {"--refresh-index", "--server",          server, "--local", local,
                                            "--sign-key",      key->secretKeyFile()};
  std::vector<std::string> dryRun = refresh;
  dryRun.push_back("--dry-run");
  // The dry run names the serial it would take, the higher of 4 and 3 plus one, and leaves both
  // indexes at 4 and 3.
  ASSERT_EQ(publish(dryRun), 0) << output();
  EXPECT_NE(output().find("dry run: would write " + localIndex + " with the index serial 5, expires "),
            std::string::npos)
      << output();
  EXPECT_EQ(serials(), std::make_pair(std::string("4"), std::string("3")));

  std::vector<std::string> twelveHours = refresh;
  twelveHours.insert(twelveHours.end(), {"--expires", "12h"});
  // The publisher reads the clock at some moment between start and end, so the expiry must lie
  // from start + 43200 to end + 43200 seconds. One reading alone would make the test fail whenever
  // a second passes during the run.
  const time_t start = std::time(nullptr);
  ASSERT_EQ(publish(twelveHours), 0) << output();
  const time_t end = std::time(nullptr);
  EXPECT_EQ(serials(), std::make_pair(std::string("5"), std::string("5")));
  // Both the contents and the modification times are compared, so even rewriting a package with
  // the same bytes would fail.
  EXPECT_EQ(filesAndTimes({server, local}), before);
  const auto [servedAfter, servedSignature] = splitAnswer(readFile(served));
  const std::string localAfter = readFile(localIndex);
  EXPECT_EQ(afterTheStamp(servedAfter), afterTheStamp(servedBefore));
  EXPECT_EQ(afterTheStamp(localAfter), afterTheStamp(localBefore));
  for (const std::string& index : {servedAfter, localAfter}) {
    const time_t expires = timeOf(headerField(index, "expires"));
    EXPECT_GE(expires, start + 12 * 3600) << index;
    EXPECT_LE(expires, end + 12 * 3600) << index;
  }
  // The stamp is part of the signed text and of the trusted comment, so a refresh has to sign
  // again; the signature from before would fail both checks.
  expectSignedByTheKey(servedAfter, servedSignature);
  expectSignedByTheKey(localAfter, readFile(localIndex + ".minisig"));
  EXPECT_NE(output().find("index refreshed"), std::string::npos) << output();

  // A server publication after the refresh goes on from it.
  ASSERT_EQ(publishInto(both), 0) << output();
  // Both sources stood at 5 after the refresh, so one more publication makes 6.
  EXPECT_EQ(serials(), std::make_pair(std::string("6"), std::string("6")));
}

// The lines of a version in an index, from its version line up to the next version line or end.
std::string versionLines(const std::string& index, const std::string& name) {
  // The line end in front ties the match to the start of a line, and the blank behind the name
  // keeps 1.1 from matching 1.10.
  const size_t from = index.find("\nversion " + name + " ");
  if (from == std::string::npos) return "";
  size_t to = index.find("\nversion ", from + 1);
  // The last version has no version line after it and runs up to the closing "end".
  if (to == std::string::npos) to = index.find("\nend\n", from + 1);
  // Starts behind the line end at from and includes the one at to: with from 10 and to 40 it takes
  // the 30 characters from 11 to 40. The result therefore ends with a line end, as the comparisons
  // below expect.
  return index.substr(from + 1, to - from);
}

// --rollout rewrites the live indexes as a refresh does, with the named version's rollout line in
// place; a publication keeps it, and DEPOT/<version>/critical marks a version.
TEST_F(PublishedIndex, ARolloutChangesTheIndexesAloneAndAPublicationKeepsIt) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.1", {{"a", "1"}}, "", false, 0, ""},
                       {"1.2", {{"a", "2"}}, "", false, 0, ""}});
  // The file is empty: being there is enough to mark the version.
  writeFile(depot() + "/1.2/critical", "");
  writeFile(depot() + "/1.1/rollout", "5\n");
  const std::string server = dir.sub("server"), local = dir.sub("local");
  const std::string served = server + "/html/updates/IndexVersion", localIndex = local + "/liste.txt.index";
  ASSERT_EQ(publish({depot(), "--server", server, "--local", local, "--application", "App", "--sign-key",
                     key->secretKeyFile()}),
            0)
      << output();
  // 32 characters are the two lines in full, 22 for the version line with its line end and 10 for
  // "rollout 5" with its own. The rollout line must come directly after the version line.
  EXPECT_EQ(versionLines(readFile(localIndex), "1.1").substr(0, 32), "version 1.1 0 0 whole\nrollout 5\n");
  EXPECT_NE(versionLines(readFile(localIndex), "1.2").find("\ncritical\n"), std::string::npos) << readFile(localIndex);
  EXPECT_EQ(versionLines(readFile(localIndex), "1.0").find("rollout"), std::string::npos);

  const auto before = filesAndTimes({server, local});
  const std::string servedBefore = splitAnswer(readFile(served)).first, localBefore = readFile(localIndex);
  const time_t start = std::time(nullptr);
  // The schedule means 10 percent at once, 50 two days from now and 100 after seven. "100%" with
  // its percent sign is accepted, and the index has it as plain "100@".
  ASSERT_EQ(publish({"--rollout", "1.1=10,50@+2d,100%@+7d", "--server", server, "--local", local, "--sign-key",
                     key->secretKeyFile()}),
            0)
      << output();
  const time_t end = std::time(nullptr);
  EXPECT_EQ(filesAndTimes({server, local}), before) << "nothing but the indexes";
  const auto [servedIndex, servedSignature] = splitAnswer(readFile(served));
  for (const std::string& index : {servedIndex, readFile(localIndex)}) {
    EXPECT_EQ(headerField(index, "serial"), "2");
    // The rollout line is the second of the version's lines, hence the index 1. Its words are the
    // keyword and three steps, the first of them without a time.
    const std::vector<std::string> rollout = wordsOf(linesOf(versionLines(index, "1.1"))[1]);
    ASSERT_EQ(rollout.size(), 4u) << index;
    EXPECT_EQ(rollout[0], "rollout");
    EXPECT_EQ(rollout[1], "10");
    ASSERT_EQ(rollout[2].substr(0, 3), "50@");
    ASSERT_EQ(rollout[3].substr(0, 4), "100@");
    const time_t second = timeOf(rollout[2].substr(3)), third = timeOf(rollout[3].substr(4));
    EXPECT_GE(second, start + 2 * 86400);
    EXPECT_LE(second, end + 2 * 86400);
    // Exact, where the bounds above allow for the run's length: both times count from one reading
    // of the clock, and 7 days less 2 are 5.
    EXPECT_EQ(third - second, 5 * 86400);
    // Every other line as it was: the rollout line put back gives the text before, but the stamp.
    std::string restored = index;
    const std::string line = linesOf(versionLines(index, "1.1"))[1];
    // The old schedule is put back in the text, so whatever else the command had changed would
    // show up as a difference.
    restored.replace(restored.find(line), line.size(), "rollout 5");
    // The served index and the local one have different lines, so each is compared with its own
    // text from before.
    EXPECT_EQ(afterTheStamp(restored), afterTheStamp(index == servedIndex ? servedBefore : localBefore));
  }
  expectSignedByTheKey(servedIndex, servedSignature);
  expectSignedByTheKey(readFile(localIndex), readFile(localIndex + ".minisig"));

  // A halt, then a publication without DEPOT/1.1/rollout: the live rollout stays.
  ASSERT_EQ(publish({"--rollout", "1.1=0", "--server", server, "--sign-key", key->secretKeyFile()}), 0) << output();
  // With the depot's file gone, the 0 can only come from the live index. Had the file stayed, its
  // 5 would be a second possible source.
  std::filesystem::remove(depot() + "/1.1/rollout");
  ASSERT_EQ(publish({depot(), "--server", server, "--application", "App", "--sign-key", key->secretKeyFile()}), 0)
      << output();
  // The match must begin where the 21 characters of the version line end, so the rollout line
  // stands directly below it.
  EXPECT_EQ(versionLines(splitAnswer(readFile(served)).first, "1.1").find("\nrollout 0\n"),
            std::string("version 1.1 0 0 whole").size())
      << readFile(served);
}

TEST_F(PublishedIndex, ARolloutOfAnUnknownVersionOrABadScheduleIsRefused) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  const std::string server = dir.sub("server");
  ASSERT_EQ(publish({depot(), "--server", server, "--application", "App"}), 0) << output();
  // The text every refused command has to leave in place; it is compared once after the whole
  // table.
  const std::string index = readFile(server + "/html/updates/IndexVersion");
  struct Case {
    const char* rollout;
    // 1 where the argument is well formed but the live index lacks the version, 2 where the
    // argument itself cannot be read.
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"9.9=10", 1, "the live index names no version 9.9"},
      {"1.1=101", 2, "'101' is not a rollout step"},
      {"1.1=10,50", 2, "only the first step may go without a time"},
      {"1.1=10@+2d,50@+1d", 2, "the steps' times must grow"},
      {"1.1=10@tomorrow", 2, "'tomorrow' is not a step's time"},
      {"1.1", 2, "is not VERSION=PERCENT or VERSION=SCHEDULE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publish({"--rollout", c.rollout, "--server", server}), c.status) << c.rollout;
    EXPECT_NE(output().find(c.said), std::string::npos) << c.rollout << ": " << output();
  }
  EXPECT_EQ(readFile(server + "/html/updates/IndexVersion"), index);
  // A rollout works on the live index alone, so a depot beside it is refused as a wrong command.
  EXPECT_EQ(publish({depot(), "--rollout", "1.1=5", "--server", server}), 2);
  EXPECT_NE(output().find("--rollout takes no depot"), std::string::npos) << output();
}

struct Duration {
  const char* text;  // nullptr: no --expires
  time_t seconds;
};

// A refused text and the end of its message, which follows the quoted text.
struct BadDuration {
  const char* text;
  const char* explanation;
};

TEST_F(PublishedIndex, ExpiresIsADurationFromNowOrTheCommandIsRefused) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}});
  const std::vector<Duration> good = {{"30s", 30},       {"45m", 45 * 60},     {"12h", 12 * 3600},
                                      {"7d", 7 * 86400}, {nullptr, 7 * 86400}, {"3650d", 3650L * 86400},
                                      {"1s", 1}};
  for (const Duration& duration : good) {
    std::vector<std::string> arguments = {depot(), "--local", dir.sub("local"), "--application", "App"};
    // Without the option the default must come out as seven days, 604800 seconds.
    if (duration.text) arguments.push_back(std::string("--expires=") + duration.text);
    // The clock is read on both sides of the run, since the expiry counts from a moment in
    // between.
    const time_t start = std::time(nullptr);
    ASSERT_EQ(publish(arguments), 0) << output();
    const time_t end = std::time(nullptr);
    const time_t expires = timeOf(headerField(readFile(dir.sub("local/liste.txt.index")), "expires"));
    const std::string name = duration.text ? duration.text : "the default";
    EXPECT_GE(expires, start + duration.seconds) << name;
    EXPECT_LE(expires, end + duration.seconds) << name;
  }
  const char* const notADuration = "is not a duration (a positive whole number and s, m, h or d: 30s, 12h, 7d)";
  const std::vector<BadDuration> bad = {
      {"", notADuration},
      {"7", notADuration},
      {"0s", notADuration},
      {"1.5h", notADuration},
      {"-1d", notADuration},
      {"7w", notADuration},
      {"7 d", notADuration},
      {"d", notADuration},
      {"07d", notADuration},
      {"12H", notADuration},
      {"3651d", "is longer than 3650 days"},
  };
  // The index of the last accepted run, the one with 1s. Comparing it at the end shows that none
  // of the refused commands wrote a new one.
  const std::string index = readFile(dir.sub("local/liste.txt.index"));
  for (const BadDuration& duration : bad) {
    // The value is joined with "=" so that the empty text and "-1d" reach the option as its value
    // instead of looking like a missing value or another option.
    EXPECT_EQ(publish({depot(), "--local", dir.sub("local"), "--application", "App",
                       std::string("--expires=") + duration.text}),
              2)
        << duration.text;
    const std::vector<std::string> lines = linesOf(output());
    // Exactly one line: the refusal comes without a usage text or a second message.
    ASSERT_EQ(lines.size(), 1u) << output();
    EXPECT_EQ(lines[0], "ondravel-publish: argument --expires: '" + std::string(duration.text) + "' " +
                            duration.explanation + "; see ondravel-publish --help");
  }
  EXPECT_EQ(readFile(dir.sub("local/liste.txt.index")), index);
}

// The lines of an index that give the versions' forms and what they remove, in their order.
std::vector<std::string> treeLinesOf(const std::string& index) {
  std::vector<std::string> lines;
  // Both prefixes end in a blank, so they match a whole keyword. The other lines, such as packages
  // and parts, are left out because the two kinds of source differ in them.
  for (const std::string& line : linesOf(index))
    if (line.rfind("version ", 0) == 0 || line.rfind("remove ", 0) == 0) lines.push_back(line);
  return lines;
}

// The publisher compares each version's tree with the one before it, packed whole or as changes:
// the index gives the form and each entry gone (a folder once, not its files), encoded; a ready
// package, whose files it cannot compare, is laid over as changes.
TEST_F(PublishedIndex, TheIndexGivesEachVersionsFormAndWhatItRemoves) {
  writeDepot(depot(),
             {{"1.0", {{"a", "0"}, {"old name%.txt", "o"}, {"dir/x", "x"}, {"dir/y/z", "z"}}, "", false, 0, ""},
              {"1.1", {{"a", "1"}, {"b", "b"}}, "", false, 0, ""},
              {"2.0", {{"a", "2"}}, "", false, 0, ""}});
  // The version lines stand here without their form, which the loop adds for each mode. From 1.0
  // to 1.1 the folder dir goes with all below it and gives one line; "old name%.txt" has its blank
  // written as %20 and its percent sign as %25, so each removal stays a single word.
  const std::vector<std::string> removals = {"version 1.0 0 0",          "version 1.1 0 0", "remove dir",
                                             "remove old%20name%25.txt", "version 2.0 0 0", "remove b"};
  for (const bool changedOnly : {false, true}) {
    std::vector<std::string> arguments = {depot(),
                                          "--local",
                                          dir.sub(changedOnly ? "changes" : "whole"),
                                          "--server",
                                          dir.sub(changedOnly ? "changes-server" : "whole-server"),
                                          "--application",
                                          "App"};
    if (changedOnly) arguments.push_back("--changed-only");
    ASSERT_EQ(publish(arguments), 0) << output();
    std::vector<std::string> expected = removals;
    expected[0] += " whole";
    // Positions 1 and 4 are the lines of 1.1 and 2.0. The baseline at 0 is whole in both modes, as
    // nothing comes before it to pack changes against.
    for (const size_t at : {1, 4}) expected[at] += changedOnly ? " changes" : " whole";
    const std::string local = readFile(dir.sub(changedOnly ? "changes" : "whole") + "/liste.txt.index");
    EXPECT_EQ(treeLinesOf(local), expected) << local;
    const std::string served =
        readFile(dir.sub(changedOnly ? "changes-server" : "whole-server") + "/html/updates/IndexVersion");
    EXPECT_EQ(treeLinesOf(served), expected) << served;
    // The message for people gives the names unencoded, unlike the index.
    EXPECT_NE(output().find("1.1: removed since 1.0, the index lists them and hosts remove them: dir, old name%.txt\n"),
              std::string::npos)
        << output();
  }
  // 2.0 now has a ready package in place of its files folder, with the same content as before.
  fs::remove_all(depot() + "/2.0/files");
  writeFile(depot() + "/2.0/package.zip", readFile(dir.sub("whole/inter2_0.zip")));
  ASSERT_EQ(publish({depot(), "--local", dir.sub("ready"), "--application", "App"}), 0) << output();
  // Being the last of the kept lines, the version line also shows that no "remove b" follows it:
  // with no files to compare, no removal is listed.
  EXPECT_EQ(treeLinesOf(readFile(dir.sub("ready/liste.txt.index"))).back(), "version 2.0 0 0 changes");
}

TEST_F(PublishedIndex, TheLocalSourceHoldsItsIndexAndItsSignatureBesideTheListFile) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.1", {{"a", "1"}}, "Une.\n", true, 0, ""},
                       {"2.0", {{"a", "2"}}, "", false, 1, ""}});
  const std::string local = dir.sub("local");
  const std::vector<std::string> signedLocal = {depot(),       "--local",      local,
                                                "--list-name", "versions.lst", "--application",
                                                "App",         "--sign-key",   key->secretKeyFile()};
  ASSERT_EQ(publish(signedLocal), 0) << output();
  const std::string index = readFile(local + "/versions.lst.index");
  expectSignedByTheKey(index, readFile(local + "/versions.lst.index.minisig"));
  // The whole index is spelled out, so an unexpected line fails too. The local form has a "list"
  // line with the size and digest of the list file, and no answer or part lines. The expiry is
  // read from the index itself because it depends on when the test runs.
  EXPECT_EQ(linesOf(index), (std::vector<std::string>{
                                "ondravel-index 1", "application App", "serial 1",
                                "expires " + headerField(index, "expires"), "list " + measured(local + "/versions.lst"),
                                "version 1.0 0 0 whole", "package " + measured(local + "/inter1_0.zip"),
                                "version 1.1 0 1 whole", "package " + measured(local + "/inter1_1.zip"),
                                "version 2.0 1 0 whole", "package " + measured(local + "/inter2_0.zip"), "end"}));

  // Unsigned, the next publication leaves no signature beside its index.
  std::vector<std::string> unsignedLocal(signedLocal.begin(), signedLocal.end() - 2);
  ASSERT_EQ(publish(unsignedLocal), 0) << output();
  EXPECT_EQ(headerField(readFile(local + "/versions.lst.index"), "serial"), "2");
  // The signature from the first publication belongs to the index of serial 1 and would not fit
  // the new text, so it has to go.
  EXPECT_FALSE(fileExists(local + "/versions.lst.index.minisig"));
  EXPECT_FALSE(fileExists(local + "/inter1_1.zip.minisig"));

  // The index names its application: without one the source keeps its index and the command is refused.
  EXPECT_EQ(publish({depot(), "--local", local, "--list-name", "versions.lst"}), 2);
  EXPECT_EQ(output(), "ondravel-publish: " + local + " holds the release index of App: give --application App\n");
  // The serial is still 2, so the refusal came before the index was written.
  EXPECT_EQ(headerField(readFile(local + "/versions.lst.index"), "serial"), "2");
  // A source that has none is published without one, with a warning.
  ASSERT_EQ(publish({depot(), "--local", dir.sub("unnamed")}), 0) << output();
  EXPECT_NE(output().find("warning: " + dir.sub("unnamed") + ": no release index without --application"),
            std::string::npos)
      << output();
  EXPECT_FALSE(fileExists(dir.sub("unnamed/liste.txt.index")));
}

// One refused refresh. The marks stand for values that are known only once the test has its folder
// and key.
struct BadRefresh {
  const char* name;
  std::vector<std::string> arguments;  // after --refresh-index; "SERVER", "KEY" and "DEPOT" replaced
  int status;
  std::string said;  // the one line, after "ondravel-publish: "; "SERVER" replaced
};

TEST_F(PublishedIndex, ARefreshNeedsALiveIndexAndItsKey) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  const std::string server = dir.sub("server");
  // Signed on purpose: the first case below depends on finding a signature in the live index.
  ASSERT_EQ(publish({depot(), "--server", server, "--application", "App", "--sign-key", key->secretKeyFile()}), 0)
      << output();
  const std::vector<BadRefresh> cases = {
      {"signed without the key",
       {"--server", "SERVER"},
       2,
       "SERVER/html/updates/IndexVersion is signed: give --sign-key to sign it again"},
      {"no publication",
       {"--server", "SERVER/none", "--sign-key", "KEY"},
       1,
       "SERVER/none/html/updates/IndexVersion: no index to refresh: publish first"},
      {"a depot",
       {"DEPOT", "--server", "SERVER", "--sign-key", "KEY"},
       2,
       "--refresh-index takes no depot: it signs the live index again, as it is"},
      {"no source", {"--sign-key", "KEY"}, 2, "nothing to refresh: give --server DIR, --local DIR or both"},
      {"another application",
       {"--server", "SERVER", "--sign-key", "KEY", "--application", "Other"},
       1,
       "the indexes and --application name several applications: App, Other"},
  };
  const std::string index = readFile(server + "/html/updates/IndexVersion");
  // Puts the running test's paths in place of the marks, in arguments and expected messages alike.
  // After a replacement the search goes on behind the inserted value, so a path that happens to
  // contain the mark cannot make the loop run forever.
  const auto filled = [&](std::string text) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"SERVER", server}, {"KEY", key->secretKeyFile()}, {"DEPOT", depot()}}) {
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    }
    return text;
  };
  for (const BadRefresh& bad : cases) {
    std::vector<std::string> arguments = {"--refresh-index"};
    for (const std::string& argument : bad.arguments) arguments.push_back(filled(argument));
    EXPECT_EQ(publish(arguments), bad.status) << bad.name << ": " << output();
    // The whole output is compared, so the message must be the only thing printed.
    EXPECT_EQ(output(), "ondravel-publish: " + filled(bad.said) + "\n") << bad.name;
    // Checked after each case, so a refresh that wrote in spite of its refusal is reported under
    // its own name.
    EXPECT_EQ(readFile(server + "/html/updates/IndexVersion"), index) << bad.name;
  }
}

// The publisher's view of a rollout: the hosts that confirmed each version in nginx's own access log,
// told apart by their client address (each confirmation here from an address of the loopback net).
TEST_F(ServedIndex, TheReportCountsTheHostsThatConfirmedEachVersionAndChannel) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.1", {{"a", "1"}}, "", false, 0, ""},
                       {"1.2", {{"a", "2"}}, "", false, 0, ""}});
  const std::string prefix = fs::path(nginx.root()).parent_path().string();
  ASSERT_EQ(publish({depot(), "--server", prefix, "--application", "App", "--user", "notes", "--password", "secret"}),
            0)
      << output();
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
  nginx.start();
  struct Request {
    // The loopback address that curl sends from, by which the report tells the hosts apart.
    const char* from;
    std::string path;
    const char* credentials;
  };
  const std::string confirm11 = agent("ConfirmeTelechargement", "1.1"),
                    confirm12 = agent("ConfirmeTelechargement", "1.2");
  // The first address confirms 1.1 twice and must count once, which makes two hosts with the
  // second address. For 1.2 one host is on the beta channel and one gives no channel, which counts
  // as stable. The last two must not count: one has a wrong password, and the other asks for a
  // version without confirming it.
  const Request requests[] = {
      {"127.0.0.1", confirm11, "notes:secret"},
      {"127.0.0.1", confirm11, "notes:secret"},
      {"127.0.0.2", confirm11, "notes:secret"},
      {"127.0.0.3", confirm12, "notes:secret"},
      {"127.0.0.4", confirm12 + "&canal=beta", "notes:secret"},
      {"127.0.0.5", confirm12, "notes:wrong"},
      {"127.0.0.6", agent("DetermineVersion", "1.0"), "notes:secret"},
  };
  // curl returns 0 even for the request that nginx refuses, as it is not told to fail on HTTP
  // errors, so the assertion holds for the wrong password too.
  for (const Request& request : requests)
    ASSERT_EQ(run("curl -s --max-time 10 --interface " + std::string(request.from) + " -u " +
                  shellQuote(request.credentials) + " -o /dev/null " + shellQuote(nginx.url(request.path))),
              0)
        << request.from;
  // nginx writes the log line once a request is finished, which can be after curl has returned.
  // Waiting for all seven lines keeps the report from reading a log that is still short.
  ASSERT_EQ(nginx.waitForAccessLog(std::size(requests)).size(), std::size(requests));
  ASSERT_EQ(publish({"--report", nginx.combinedLogPath()}), 0) << output();
  const std::vector<std::string> lines = linesOf(output());
  // One heading and three rows at the least; the report has more text after them, so the number is
  // not exact.
  ASSERT_GE(lines.size(), 4u) << output();
  EXPECT_EQ(wordsOf(lines[0])[0], "version");
  // Splits at any run of blanks, unlike wordsOf, because the columns may be padded and wordsOf
  // would return empty words for the padding.
  const auto row = [](const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
  };
  // The rows come sorted by version and then by channel, beta before stable, so they can be
  // checked by position.
  EXPECT_EQ(row(lines[1]), (std::vector<std::string>{"1.1", "stable", "2"})) << output();
  EXPECT_EQ(row(lines[2]), (std::vector<std::string>{"1.2", "beta", "1"})) << output();
  EXPECT_EQ(row(lines[3]), (std::vector<std::string>{"1.2", "stable", "1"})) << output();
  EXPECT_NE(output().find("client address"), std::string::npos) << output();
}

}  // namespace
