// Update runs whose server fails in the middle: it dies inside a part, answers too slowly, stops
// accepting connections, or is unreachable behind a proxy. Each run ends with the transport's
// code, keeps the versions staged before the fault and nothing of the faulty one, and leaves the
// working directory so that the next run resumes at the faulty part.
#include "FaultRunFixture.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;
using Kind = GatewayFault::Kind;
using std::chrono::milliseconds;

const std::vector<PublishedVersion>& kVersions = kLargeSecondPart;

const std::string kPart1 = "/" + UpdateServer::partPath("2.1", 1) + " ";
const std::string kPart2 = "/" + UpdateServer::partPath("2.1", 2) + " ";
// Answer bytes let through before a fault: part of the header, or all of it and part of the
// entity of part 2.
constexpr size_t kInsideTheHeader = 40;
constexpr size_t kInsideTheEntity = 4000;
// Far beyond every receive time-out: the client gives up first, and the stall ends with it.
constexpr milliseconds kLongStall{15000};

class NetworkFaultRun : public FaultRunFixture {
 protected:
  void SetUp() override {
    FaultRunFixture::SetUp();
    if (IsSkipped()) return;
    // Short enough for the stalls to end the attempts, long enough for nginx and tinyproxy to
    // answer the sound requests on a machine whose cores are all busy (under ThreadSanitizer too).
    settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "2000";
    settings["Test/RECV_TIMEOUT_MS"] = "4000";
    startServer(kVersions);
  }

  void useProxy() {
    proxy = std::make_unique<TinyProxyServer>();
    settings["Proxy/PROXY"] = proxy->address();
  }

  std::unique_ptr<TinyProxyServer> proxy;
};

struct MidVersionFault {
  const char* name;
  GatewayFault fault;
  bool viaProxy;
  Codes codes;
  const char* message;    // the transport's error line for the failure
  size_t servedRequests;  // requests for part 2 of 2.1 that reached the server
};

void PrintTo(const MidVersionFault& fault, std::ostream* out) { *out << fault.name; }

class MidVersionFaultRun : public NetworkFaultRun, public ::testing::WithParamInterface<MidVersionFault> {};

TEST_P(MidVersionFaultRun, EndsWithTheTransportCodeKeepsTheFirstVersionAndTheNextRunResumes) {
  const MidVersionFault& param = GetParam();
  if (param.viaProxy && !TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  if (param.viaProxy) useProxy();
  gateway->addFault(param.fault);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  LogCapture log;
  runTo("2.1");

  EXPECT_EQ(codes(), param.codes);
  EXPECT_TRUE(log.contains(param.message, "ERROR")) << param.message;
  EXPECT_TRUE(log.contains("Erreur downloadVersion()", "ERROR"));
  EXPECT_EQ(gateway->count(kPart2), param.servedRequests);
  // Resumable at the faulty part; 2.0 staged whole and nothing of 2.1.
  EXPECT_EQ(stateValue("FERMETURE"), "REPRISE_POSSIBLE");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), UpdateServer::partLine("2.1", 2));
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.1");
  expectStaged(1);
  EXPECT_EQ(digest(readFile(dir.sub("work/inter2_1.zip"))),
            digest(splitPackage(server.packages().at("2.1"), kVersions[1].cuts)[0]));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_1.zip")));

  // The server is well again: 2.0 is staged from its stored package, 2.1 resumes at part 2.
  gateway->listen();
  const size_t part1Before = gateway->count(kPart1), part2Before = gateway->count(kPart2);
  const size_t firstVersionParts = partRequests("2.0", 1) + partRequests("2.0", 2) + partRequests("2.0", 3);
  expectCompleteRun();
  EXPECT_EQ(gateway->count(kPart1), part1Before);
  EXPECT_EQ(gateway->count(kPart2), part2Before + 1);
  EXPECT_EQ(partRequests("2.0", 1) + partRequests("2.0", 2) + partRequests("2.0", 3), firstVersionParts);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MidVersionFaultRun,
    ::testing::Values(
        // The connection closes inside the entity at every attempt: an incomplete file.
        MidVersionFault{.name = "ServerDiesInsideAPart",
                        .fault = {.kind = Kind::Cut, .match = kPart2, .times = 3, .bytes = kInsideTheEntity},
                        .viaProxy = false,
                        .codes = {code::kResultSuccess, code::kAnswerIncomplete, code::kNoDetail},
                        .message = "Erreur fichier corrompu",
                        .servedRequests = 3},
        // ... inside the header, or before any byte of the answer: incomplete as well.
        MidVersionFault{.name = "ServerDiesInsideTheHeader",
                        .fault = {.kind = Kind::Cut, .match = kPart2, .times = 3, .bytes = kInsideTheHeader},
                        .viaProxy = false,
                        .codes = {code::kResultSuccess, code::kAnswerIncomplete, code::kNoDetail},
                        .message = "Erreur connexion fermée avant la fin de l'entête",
                        .servedRequests = 3},
        // The first request goes on the connection kept from part 1: a close before any byte of
        // its answer is a close of the idle connection, and the request goes again on a new one
        // without counting as an attempt; the three attempts follow.
        MidVersionFault{.name = "ServerClosesWithoutAnswer",
                        .fault = {.kind = Kind::Cut, .match = kPart2, .times = 4, .bytes = 0},
                        .viaProxy = false,
                        .codes = {code::kResultSuccess, code::kAnswerIncomplete, code::kNoDetail},
                        .message = "Erreur Pas de retour de recv1",
                        .servedRequests = 4},
        // Nothing arrives within the receive time-out.
        MidVersionFault{.name = "ServerNeverAnswers",
                        .fault = {.kind = Kind::Stall, .match = kPart2, .times = 3, .bytes = 0, .stall = kLongStall},
                        .viaProxy = false,
                        .codes = {code::kResultSuccess, code::kSocketError, 10060},
                        .message = "erreur de recv1 10060",
                        .servedRequests = 3},
        // The time-out strikes inside the entity: the file is incomplete, whatever the cause.
        MidVersionFault{
            .name = "ServerStallsInsideAPart",
            .fault = {.kind = Kind::Stall, .match = kPart2, .times = 3, .bytes = kInsideTheEntity, .stall = kLongStall},
            .viaProxy = false,
            .codes = {code::kResultSuccess, code::kAnswerIncomplete, code::kNoDetail},
            .message = "Erreur de recv2 10060",
            .servedRequests = 3},
        // The server goes away after part 1: connections are refused and the reachability host
        // (a closed port) does not answer either.
        MidVersionFault{.name = "ServerStopsAccepting",
                        .fault = {.kind = Kind::StopListening, .match = kPart1, .times = 1, .bytes = 0},
                        .viaProxy = false,
                        .codes = {code::kResultSuccess, code::kSocketError, 10061},
                        .message = "Erreur connect : 10061",
                        .servedRequests = 0},
        // Through the proxy, which answers 500 when it cannot reach the server.
        MidVersionFault{.name = "ProxyCannotReachTheServer",
                        .fault = {.kind = Kind::StopListening, .match = kPart1, .times = 1, .bytes = 0},
                        .viaProxy = true,
                        .codes = {code::kResultSuccess, code::kSocketError, 10064},
                        .message = "Erreur : -10001",
                        .servedRequests = 0}),
    [](const ::testing::TestParamInfo<MidVersionFault>& info) { return std::string(info.param.name); });

TEST_F(NetworkFaultRun, APartCutOnceIsResumedByTheNextAttemptAndTheRunSucceeds) {
  gateway->addFault({Kind::Cut, kPart2, 1, kInsideTheEntity, {}});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(gateway->count(kPart2), 2u);
  expectStaged(2);
  EXPECT_EQ(digest(readFile(dir.sub("work/MajListe/inter2_1.zip"))), digest(server.packages().at("2.1")));
  EXPECT_EQ(stateValue("FERMETURE"), "FIN_OK");
}

TEST_F(NetworkFaultRun, ARunAgainstAClosedPortStagesNothingAndTheRunAfterTheServerIsBackSucceeds) {
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  gateway->stopListening();
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kSocketError, 10061}));
  // Nothing was downloaded: the next run starts from scratch.
  EXPECT_EQ(stateValue("FERMETURE"), "");
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.0");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), "");
  expectStaged(0);

  gateway->listen();
  expectCompleteRun();
  EXPECT_EQ(partRequests("2.0", 1), 1u);
}

TEST_F(NetworkFaultRun, DiscoveryAgainstAClosedPortFindsNothingAndNoRunStarts) {
  gateway->stopListening();
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{code::kResultDiscoveryFailed, code::kSocketError, 10061}));
  // The target is not in the (empty) list; the discovery's failure stays the first one recorded.
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kSocketError, 10061}));
  EXPECT_EQ(stateValue("VERSION_CIBLE"), "2.1");
  expectStaged(0);

  gateway->listen();
  expectCompleteRun();
}

// The confirmation comes after the staging: the version stays staged, the run stops there, and
// the next run stages it again from the store without asking the server for it.
TEST_F(NetworkFaultRun, AConfirmationCutByTheServerKeepsTheVersionStagedAndStopsTheRun) {
  const std::string confirmation = "ConfirmeTelechargement?openagent&Langue=FR&nom=App&passwd=T44&version=2.0 ";
  gateway->addFault({Kind::Cut, confirmation, 3, kInsideTheHeader, {}});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kAnswerIncomplete, code::kNoDetail}));
  EXPECT_EQ(gateway->count(confirmation), 3u);
  EXPECT_EQ(gateway->count("URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=2.1 "), 0u);
  expectStaged(1);
  // The last save of 2.0 is its last part's beginning; the package is stored whole, and the next
  // run stages it from the store.
  EXPECT_EQ(stateValue("FERMETURE"), "REPRISE_POSSIBLE");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), UpdateServer::partLine("2.0", 3));
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.0");

  expectCompleteRun();
  EXPECT_EQ(partRequests("2.0", 1), 1u);
  EXPECT_EQ(gateway->count(confirmation), 3u);
}

// A stop request while part 2 stalls, far longer than any receive time-out could end it: the run
// ends with the part given up (the gateway still holding most of it), the state file as a stop
// before that part leaves it and the part's file as far as it came; the next run completes.
TEST_F(NetworkFaultRun, AStopDuringAStalledPartEndsTheRunAndLeavesTheStateOfAStopBeforeIt) {
  settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "100000";
  settings["Test/RECV_TIMEOUT_MS"] = "100000";
  gateway->addFault({Kind::Stall, kPart2, 1, kInsideTheEntity, milliseconds(100000)});
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  downloadUntil("2.1");
  const std::string partFile = dir.sub("work/inter2.tmp");
  // The stall's start tells that the gateway relayed the part's first bytes, and the part file
  // showing some of them that the component has them: the stop certainly comes inside the part.
  ASSERT_TRUE(waitUntil([&] { return gateway->stallsBegun() == 1 && !readFile(partFile).empty(); }))
      << "part 2 never started";
  closeDownload();
  ASSERT_TRUE(waitForRun(std::chrono::seconds(30))) << "the stop did not end the run during the stall";
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(stateValue("FERMETURE"), "PARTIELLE");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), UpdateServer::partLine("2.1", 2));
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.1");
  const std::string kept = readFile(partFile);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), kInsideTheEntity);
  EXPECT_EQ(gateway->count(kPart2), 1u);
  expectStaged(1);

  expectCompleteRun();
}

}  // namespace
