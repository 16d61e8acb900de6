// A part's transfer that goes on from the bytes an interrupted one left: what is asked (Range and
// If-Range, only under a validator recorded for the part's URL), and what each answer to the
// range does to the part file; against scripted answers and against nginx.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "HttpFixture.h"
#include "config/StateFile.h"
#include "http/PartResume.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace {

using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::NginxServer;

const std::string kWhole = "0123456789";
const std::string kTag = "\"v1\"";
const std::string kDate = "Tue, 29 Dec 2026 10:00:00 GMT";
const std::string kTagField = "ETag: " + kTag + "\r\n";

// A 206 repeats the ETag of the part's 200 unless told otherwise.
std::string partial(const std::string& range, const std::string& entity, const std::string& length = "",
                    const std::string& fields = kTagField) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + range + "\r\n" + fields +
         "Content-Length: " + (length.empty() ? std::to_string(entity.size()) : length) + "\r\n\r\n" + entity;
}

std::string whole(const std::string& entity, const std::string& tag) {
  return FaultScript::httpAnswer("200 OK", entity, tag.empty() ? "" : "ETag: " + tag + "\r\n");
}

class PartResumeTest : public HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    config->setTORecvDef(300);
    config->setTORecv(300);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/pkg/p.001"; }
  std::string part() const { return dir.sub("inter1.tmp"); }
  // The state an interrupted transfer of the part leaves: its first bytes and the record.
  void interrupted(const std::string& held, CInterConfiguration::PartRecord record) {
    testsupport::writeFile(part(), held);
    EXPECT_TRUE(config->writePartRecord(record));
  }
  static bool asksRange(const std::string& request, const std::string& from, const std::string& validator) {
    return request.find("\r\nRange: bytes=" + from + "-\r\nIf-Range: " + validator + "\r\n") != std::string::npos;
  }
  static bool asksWhole(const std::string& request) { return request.find("Range:") == std::string::npos; }

  // The procedures' request of a part, its record kept in the state file: each attempt goes on
  // from what the part file holds.
  CHttp::Transfer downloadPart(const std::string& partUrl, const std::string& path) const {
    namespace statefile = ondravel::config::statefile;
    PartResume resume(partUrl, path, statefile::partRecord(), statefile::recordPart);
    return client().downloadData({partUrl, {}}, {path}, CHttp::kAttempts, &resume);
  }

  // A server of its own for each case: its scripts go to its connections in order.
  std::unique_ptr<FaultServer> server = std::make_unique<FaultServer>();
};

TEST_F(PartResumeTest, EachAnswerToTheRangeAppendsTheRestOrWritesThePartAgainFromItsStart) {
  const struct {
    const char* name;
    std::vector<std::string> answers;  // the first to the range request, the second to a request of the whole
    std::string file;
    size_t requests;
    const char* logged;       // a line the case logs, "" for none
    std::string validator;    // the record's afterwards
    std::string sent = kTag;  // the record's before, sent in If-Range
  } cases[] = {
      {"206 with the rest", {partial("4-9/10", "456789")}, kWhole, 1, "reprise de la partie", kTag},
      {"200: the file changed, or the server ignores ranges",
       {whole("abcdefghij", "\"v2\"")},
       "abcdefghij",
       1,
       "entière, elle reprend au début",
       "\"v2\""},
      {"206 at another offset",
       {partial("2-9/10", "23456789"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "Content-Range: bytes 2-9/10",
       "\"v3\""},
      {"206 of another total",
       {partial("4-11/12", "456789ab"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "refusée",
       "\"v3\""},
      {"206 of a single byte",
       {partial("4-4/10", "4"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "refusée",
       "\"v3\""},
      {"206 whose length is not the range's",
       {partial("4-9/10", "45678", "5"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "refusée",
       "\"v3\""},
      {"206 with another ETag",
       {partial("4-9/10", "456789", "", "ETag: \"v2\"\r\n"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "(ETag: \"v2\" au lieu de \"v1\")",
       "\"v3\""},
      {"206 with the weak form of the ETag",
       {partial("4-9/10", "456789", "", "ETag: W/" + kTag + "\r\n"), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "refusée (ETag: W/",
       "\"v3\""},
      {"206 without the ETag",
       {partial("4-9/10", "456789", "", ""), whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "refusée (ETag: aucun au lieu de \"v1\")",
       "\"v3\""},
      {"206 with the date sent, whatever its ETag",
       {partial("4-9/10", "456789", "", "ETag: \"v9\"\r\nLast-Modified: " + kDate + "\r\n")},
       kWhole,
       1,
       "reprise de la partie",
       kDate,
       kDate},
      {"206 without a date under a date", {partial("4-9/10", "456789", "", "")}, kWhole, 1, "", kDate, kDate},
      {"206 with another date",
       {partial("4-9/10", "456789", "", "Last-Modified: Wed, 30 Dec 2026 10:00:00 GMT\r\n"),
        whole("ABCDEFGHIJ", "\"v3\"")},
       "ABCDEFGHIJ",
       2,
       "(Last-Modified: Wed, 30 Dec 2026 10:00:00 GMT au lieu de Tue, 29 Dec 2026 10:00:00 GMT)",
       "\"v3\"",
       kDate},
      {"416",
       {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\nContent-Length: 0\r\n\r\n",
        whole("ABCDEFGHIJ", "")},
       "ABCDEFGHIJ",
       2,
       "plage non satisfaisable",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server = std::make_unique<FaultServer>();
    interrupted("0123", {url(), c.sent, 10});
    std::vector<FaultScript> scripts;
    for (const std::string& answer : c.answers) scripts.push_back(FaultScript::answer(answer));
    server->setScripts(scripts);
    log.clear();
    EXPECT_TRUE(downloadPart(url(), part()).received);
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    EXPECT_EQ(testsupport::readFile(part()), c.file);
    const std::vector<std::string> requests = server->requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_TRUE(asksRange(requests.front(), "4", c.sent)) << requests.front();
    EXPECT_TRUE(c.requests == 1 || asksWhole(requests.back())) << requests.back();
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    EXPECT_EQ(config->readPartRecord().validator, c.validator);
  }
}

// Without a validator recorded for this very URL, and for bytes that can still lack something,
// the part is asked for whole and written from its start.
TEST_F(PartResumeTest, APartWithoutAValidatorOfItsURLIsNeverResumed) {
  const struct {
    const char* name;
    std::string held;
    CInterConfiguration::PartRecord record;
    const char* logged;
  } cases[] = {
      {"a record of another URL", "0123", {"http://127.0.0.1:1/pkg/other", kTag, 10}, "pour une autre URL"},
      {"no record", "0123", {"", "", 0}, "sans validateur du serveur"},
      {"a record without validator", "0123", {"<url>", "", 10}, "sans validateur du serveur"},
      {"bytes no fewer than the part's", "0123456789x", {"<url>", kTag, 10}, "pas plus courte que la partie"},
      {"an empty part file", "", {"<url>", kTag, 10}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CInterConfiguration::PartRecord record = c.record;
    if (record.url == "<url>") record.url = url();
    interrupted(c.held, record);
    server->setScript(FaultScript::answer(whole("ABCDEFGHIJ", "\"v2\"")));
    log.clear();
    EXPECT_TRUE(downloadPart(url(), part()).received);
    EXPECT_EQ(testsupport::readFile(part()), "ABCDEFGHIJ");
    EXPECT_TRUE(asksWhole(server->requests().back())) << server->requests().back();
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    EXPECT_FALSE(log.contains("reprise de la partie"));
  }
}

// Bytes whose record the state file did not take could be joined, after a crash, to another
// publication's: none is written, and the part fails with the state file's code.
TEST_F(PartResumeTest, AWholePartWhoseRecordCannotBeSavedIsNotWritten) {
  testsupport::writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\n");
  ASSERT_EQ(testsupport::run("chmod a-w '" + dir.sub("Kestrand.dat") + "'"), 0);
  const FaultScript answer = FaultScript::answer(whole(kWhole, kTag));
  server->setScripts({answer, answer, answer});
  EXPECT_FALSE(downloadPart(url(), part()).received);
  EXPECT_STATUS(code::kStateNotSaved, code::kNoDetail);
  EXPECT_EQ(testsupport::fileExists(part()) ? testsupport::readFile(part()) : "", "");
  EXPECT_TRUE(log.contains("Erreur écriture du fichier d'état '" + dir.sub("Kestrand.dat") + "'", "ERROR"));
}

// The transport keeps no record itself: each one goes to its caller's keeper (the emptied record
// of a refused range, then the whole part's, before its bytes), and no state file is written.
TEST_F(PartResumeTest, EveryRecordGoesToTheCallersKeeperAndNoStateFileIsWritten) {
  testsupport::writeFile(part(), "0123");
  server->setScripts(
      {FaultScript::answer(partial("2-9/10", "23456789")), FaultScript::answer(whole("ABCDEFGHIJ", "\"v2\""))});
  std::vector<PartResume::PartRecord> kept;
  std::vector<std::string> heldWhenKept;
  PartResume resume(url(), part(), {url(), kTag, 10}, [&](const PartResume::PartRecord& record) {
    kept.push_back(record);
    heldWhenKept.push_back(testsupport::readFile(part()));
    return true;
  });
  EXPECT_TRUE(client().downloadData({url(), {}}, {part()}, CHttp::kAttempts, &resume).received);
  EXPECT_EQ(testsupport::readFile(part()), "ABCDEFGHIJ");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].url, "");
  EXPECT_EQ(kept[0].validator, "");
  EXPECT_EQ(kept[0].length, 0);
  EXPECT_EQ(kept[1].url, url());
  EXPECT_EQ(kept[1].validator, "\"v2\"");
  EXPECT_EQ(kept[1].length, 10);
  EXPECT_EQ(heldWhenKept[1], "");
  EXPECT_FALSE(testsupport::fileExists(dir.sub("Kestrand.dat")));
}

// The three attempts of one request go on from one another.
TEST_F(PartResumeTest, TheAttemptsOfOneRequestResumeFromOneAnother) {
  const std::string tagged = whole(kWhole, kTag);
  server->setScripts(
      {FaultScript::answer(tagged.substr(0, tagged.size() - 6)), FaultScript::answer(partial("4-9/10", "456789"))});
  ASSERT_TRUE(downloadPart(url(), part()).received);
  EXPECT_EQ(testsupport::readFile(part()), kWhole);
  ASSERT_EQ(server->requests().size(), 2u);
  EXPECT_TRUE(asksWhole(server->requests()[0]));
  EXPECT_TRUE(asksRange(server->requests()[1], "4", kTag)) << server->requests()[1];
  const CInterConfiguration::PartRecord record = config->readPartRecord();
  EXPECT_EQ(record.url, url());
  EXPECT_EQ(record.validator, kTag);
  EXPECT_EQ(record.length, 10);
}

// An answer without validator, or without a length, gives nothing to go on from.
TEST_F(PartResumeTest, AnAnswerWithoutValidatorOrLengthIsFetchedWholeAgain) {
  const std::string untagged = whole(kWhole, "");
  // Cut inside its first chunk: tagged, yet of a length nobody knows.
  const std::string chunked = "HTTP/1.1 200 OK\r\nETag: " + kTag + "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n0123";
  server->setScripts({FaultScript::answer(untagged.substr(0, untagged.size() - 6)), FaultScript::answer(chunked),
                      FaultScript::answer(untagged)});
  log.clear();
  EXPECT_TRUE(downloadPart(url(), part()).received);
  EXPECT_EQ(testsupport::readFile(part()), kWhole);
  ASSERT_EQ(server->requests().size(), 3u);
  for (const std::string& request : server->requests()) EXPECT_TRUE(asksWhole(request)) << request;
  EXPECT_EQ(log.count("sans validateur du serveur"), 2u);
}

// A request without a part's resume, as every agent's answer is asked, is fetched whole, whatever
// a part record says.
TEST_F(PartResumeTest, AgentAnswersAreNeverResumed) {
  const std::string agentUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/Bienvenue?OpenAgent&Langue=";
  interrupted("", {agentUrl, kTag, 10});
  testsupport::writeFile(dir.sub("inter0.tmp"), "0123");
  server->setScript(FaultScript::answer(whole("Bienvenue\n", kTag)));
  ASSERT_TRUE(client().downloadData({agentUrl, {}}, {dir.sub("inter0.tmp")}).received);
  EXPECT_EQ(testsupport::readFile(dir.sub("inter0.tmp")), "Bienvenue\n");
  EXPECT_TRUE(asksWhole(server->requests().back())) << server->requests().back();
}

// nginx honours the validator: the rest of the same file, or the whole new file once it changed.
TEST_F(PartResumeTest, AgainstNginxThePartGoesOnOnlyWhileTheFileIsTheSame) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  NginxServer nginx;
  const std::string first(100000, 'a'), second(100000, 'b');
  nginx.addFile("pkg/p.001", first);
  nginx.start();
  const std::string partUrl = nginx.url("/pkg/p.001");
  ASSERT_TRUE(downloadPart(partUrl, part()).received);
  EXPECT_EQ(config->readPartRecord().length, 100000);

  std::filesystem::resize_file(part(), 40000);
  ASSERT_TRUE(downloadPart(partUrl, part()).received);
  EXPECT_EQ(testsupport::readFile(part()), first);
  std::vector<testsupport::AccessEntry> entries = nginx.waitForAccessLog(2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].range, "bytes=40000-");
  EXPECT_EQ(entries[1].ifRange, config->readPartRecord().validator);
  EXPECT_EQ(entries[1].status, 206);
  EXPECT_EQ(entries[1].bodyBytesSent, 60000);

  // Another version of the file, of the same size, published later: its validator differs.
  const std::string published = nginx.root() + "/pkg/p.001";
  testsupport::writeFile(published, second);
  std::filesystem::last_write_time(published, std::filesystem::last_write_time(published) + std::chrono::seconds(10));
  std::filesystem::resize_file(part(), 40000);
  ASSERT_TRUE(downloadPart(partUrl, part()).received);
  EXPECT_EQ(testsupport::readFile(part()), second);
  entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].range, "bytes=40000-");
  EXPECT_EQ(entries[2].status, 200);
  EXPECT_NE(config->readPartRecord().validator, entries[2].ifRange);
}

}  // namespace
