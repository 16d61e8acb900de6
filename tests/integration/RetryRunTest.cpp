// Whole runs through the exports that wait and try again, with short waits: nginx stopped in the
// middle of a part and started again on its port, connections reset inside a part, and a stop
// during a wait that the server asked for or during an agent answer the server holds. The runs
// complete with the parts resumed by Range, or end at the stop while the server still holds.
#include <filesystem>

#include "FaultRunFixture.h"
#include "support/LogCapture.h"

namespace {

using namespace testsupport;
using Kind = GatewayFault::Kind;
using std::chrono::milliseconds;

const Codes kSuccess{code::kResultSuccess, code::kOk, code::kNoDetail};
// The end of a wait's line ("nouvelle tentative (N) dans D ms, <reason> : <URL>") after a
// connection refused.
constexpr const char* kRefusedWait = "connexion refusée :";
// Far beyond any bound of these tests: a run that ends first was ended by its stop.
constexpr int kHeldS = 100;
constexpr milliseconds kHeld{kHeldS * 1000};
constexpr std::chrono::seconds kStopBound{30};

const std::vector<PublishedVersion>& kVersions = kLargeSecondPart;
const std::string kPart2 = "/" + UpdateServer::partPath("2.1", 2) + " ";

// The size of a file, 0 while it does not exist.
size_t sizeOf(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? size_t{0} : static_cast<size_t>(bytes);
}

// Where a Range field "bytes=N-" starts; 0 for any other field.
size_t rangeStart(const std::string& range) { return range.rfind("bytes=", 0) == 0 ? std::stoull(range.substr(6)) : 0; }

class RetryRun : public FaultRunFixture {
 protected:
  void SetUp() override {
    FaultRunFixture::SetUp();
    if (IsSkipped()) return;
    // Waits from 200 ms, doubling, tried again for a minute after the first failure.
    settings["Communication/RETRY_DELAY_MS"] = "200";
    settings["Communication/RETRY_WINDOW_S"] = "60";
    settings["Test/UNPACK_PAUSE_MS"] = "0";
  }

  // nginx's entries for part `index` of a version so far, in order.
  std::vector<AccessEntry> partEntries(const std::string& version, size_t index) const {
    const std::string path = "/" + UpdateServer::partPath(version, index) + " ";
    std::vector<AccessEntry> entries;
    for (const AccessEntry& entry : nginx.accessLog()) {
      if (entry.requestLine.find(path) != std::string::npos) entries.push_back(entry);
    }
    return entries;
  }

  // The same once nginx logged the answer that matches (it logs each one after it went out).
  std::vector<AccessEntry> partEntriesOnce(const std::string& version, size_t index,
                                           const std::function<bool(const std::vector<AccessEntry>&)>& logged) const {
    waitUntil([&] { return logged(partEntries(version, index)); }, std::chrono::seconds(5));
    return partEntries(version, index);
  }

  // Asks the running download to stop and waits, bounded far below what the server holds, for
  // the thread's end.
  void stopAndAwaitTheEnd() {
    closeDownload();
    ASSERT_TRUE(waitForRun(kStopBound)) << "the stop did not end the run while the server held its answer";
  }
};

// ---------------------------------------------------------------------------------------------
// The server away, or the connection reset, in the middle of a part

TEST_F(RetryRun, NginxStoppedInTheMiddleOfAPartAndStartedAgainIsWaitedForAndThePartResumedByRange) {
  // A one-part package of 3 MiB sent at 512 KiB/s: the test stops nginx while the part comes in,
  // with some 5 s between the threshold and the part's end for a test thread on a busy machine.
  constexpr size_t kContentSize = size_t{3} << 20;
  constexpr size_t kThreshold = size_t{256} << 10;
  nginx.setRateLimit("512k");
  startServer({{"2.0", "", false, {{"big.bin", noise(kContentSize, 3)}, {"a.txt", "a"}}, {}}});
  settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  LogCapture log;
  downloadUntil("2.0");
  ASSERT_TRUE(waitUntil([&] { return sizeOf(dir.sub("work/inter1.tmp")) >= kThreshold; })) << "the part never came";
  nginx.stop();
  // The outage lasts 10 s, as a server restart does: its length is the scenario, not something
  // the test waits for. The component meanwhile waits and tries again beyond its three attempts.
  const auto outageEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  ASSERT_TRUE(waitUntil([&] { return log.count(kRefusedWait) >= 3; })) << "the component did not try again";
  std::this_thread::sleep_until(outageEnd);
  nginx.startAgain();
  ASSERT_TRUE(waitForRun()) << "the run did not end";

  expectCompleted();
  const std::vector<AccessEntry> entries = partEntriesOnce(
      "2.0", 1, [](const std::vector<AccessEntry>& logged) { return !logged.empty() && logged.back().status == 206; });
  ASSERT_FALSE(entries.empty());
  const AccessEntry& resumed = entries.back();
  EXPECT_EQ(resumed.status, 206);
  EXPECT_GE(rangeStart(resumed.range), kThreshold) << resumed.range;
  // Only the rest of the part came again.
  EXPECT_EQ(resumed.bodyBytesSent, static_cast<int64_t>(packages.at("2.0").size() - rangeStart(resumed.range)));
}

// The part's connection reset inside its entity four times: more attempts than three, each one
// going on from the bytes received, within the one run.
TEST_F(RetryRun, APartResetInItsMiddleAgainAndAgainIsResumedByRangeWithinTheRun) {
  constexpr int kResets = 4;
  // Answer bytes let through before each reset: the header and some 3,600 bytes of the entity.
  constexpr size_t kBeforeTheReset = 4000;
  startServer(kVersions);
  gateway->addFault({.kind = Kind::Reset, .match = kPart2, .times = kResets, .bytes = kBeforeTheReset});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  LogCapture log;
  runTo("2.1");

  expectCompleted();
  EXPECT_EQ(log.count("Erreur de recv2 10054"), size_t{kResets});
  EXPECT_EQ(partRequests("2.1", 2), size_t{kResets} + 1);
  const std::vector<AccessEntry> entries = partEntriesOnce(
      "2.1", 2, [](const std::vector<AccessEntry>& logged) { return logged.size() >= size_t{kResets} + 1; });
  ASSERT_EQ(entries.size(), size_t{kResets} + 1);
  EXPECT_EQ(entries[0].status, 200);
  EXPECT_EQ(entries[0].range, "-");
  for (size_t i = 1; i < entries.size(); ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i + 1));
    EXPECT_EQ(entries[i].status, 206);
    EXPECT_GT(rangeStart(entries[i].range), i == 1 ? 0 : rangeStart(entries[i - 1].range)) << entries[i].range;
  }
}

// ---------------------------------------------------------------------------------------------
// A stop while the server makes the run wait

TEST_F(RetryRun, AStopDuringAWaitTheServerAskedForEndsTheRunAndNoFurtherRequestIsMade) {
  startServer(kVersions);
  gateway->addFault({.kind = Kind::Answer,
                     .match = kPart2,
                     .answer = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: " + std::to_string(kHeldS) +
                               "\r\nContent-Length: 0\r\n\r\n"});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  LogCapture log;
  downloadUntil("2.1");
  const std::string waitAsked = "dans " + std::to_string(kHeld.count()) + " ms";
  ASSERT_TRUE(waitUntil([&] { return log.contains(waitAsked); })) << "the wait the server asked for never began";
  stopAndAwaitTheEnd();

  // The run ended inside the wait: part 2 was asked once, and the state is that of a stop before it.
  EXPECT_EQ(partRequests("2.1", 2), 1u);
  EXPECT_EQ(codes(), kSuccess);
  EXPECT_EQ(stateValue("FERMETURE"), "PARTIELLE");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), UpdateServer::partLine("2.1", 2));
  expectStaged(1);
  expectCompleteRun();
}

TEST_F(RetryRun, AStopDuringAnAgentAnswerTheServerHoldsEndsTheRunAndTheAnswerIsGivenUp) {
  settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = std::to_string(kHeld.count());
  settings["Test/RECV_TIMEOUT_MS"] = std::to_string(kHeld.count());
  startServer(kVersions);
  const std::string agent = "URLVersion?openagent";
  gateway->addFault({.kind = Kind::Stall, .match = agent, .times = 1, .bytes = 0, .stall = kHeld});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  downloadUntil("2.1");
  ASSERT_TRUE(waitUntil([&] { return gateway->stallsBegun() == 1; })) << "the agent was never asked";
  stopAndAwaitTheEnd();

  // The component closed the connection while the gateway held the answer, and asked nothing more.
  EXPECT_TRUE(waitUntil([&] { return gateway->stallsAbandoned() == 1; }, std::chrono::seconds(5)));
  const std::vector<std::string> lines = gateway->requestLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(agent), std::string::npos) << lines.back();
  EXPECT_EQ(gateway->count(agent), 1u);
  EXPECT_EQ(codes(), kSuccess);
  expectStaged(0);
  expectCompleteRun();
}

}  // namespace
