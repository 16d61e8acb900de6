// Version discovery through the exports, over real TCP: nginx as the update server, tinyproxy as
// the proxy, a local depot.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "ComponentFixture.h"
#include "procedures/Agents.h"
#include "procedures/CVersionProc.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

// Grammar of a list, as these tests read it: a line "1" first, then "~" or "#" before a name gives
// kind 0 or 1. The lines under a name are its description, joined with nothing between them, so
// "Nouvelle base" and " de donnees." keep the one space that opens the second line. A "+" makes
// the version above it blocking, here 2.2.0.
const char* const kFirstAnswer = "1\n~2.1.0\nCorrections diverses.\n#2.2.0\nNouvelle base\n de donnees.\n+\n";

class Discovery : public ComponentFixture {
 protected:
  // The base SetUp runs before the skip, so the fixture is set up whether or not nginx is there. A
  // skip here also keeps the test body from running.
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
    nginx.setAgentAnswer("updates/Bienvenue", "", "bienvenue");
    // Answers are chosen by the version a request carries. The host's 1.0 gets the list, then the
    // discovery asks again with the last name listed, 2.2.0, and the "0" ends it.
    nginx.setAgentAnswer("updates/DetermineVersion", "1.0", kFirstAnswer);
    nginx.setAgentAnswer("updates/DetermineVersion", "2.2.0", "0\n");
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // Call this after checking codes(): versionInfo() goes through getVersionInfo, which resets the
  // result code. In the state file each listed name is followed by "|", the last one included.
  void expectTheTwoVersions() {
    const VersionInfo first = versionInfo(0), second = versionInfo(1);
    EXPECT_EQ(first.name, "2.1.0");
    EXPECT_EQ(first.info, "Corrections diverses.");
    EXPECT_EQ(first.kind, 0u);
    EXPECT_EQ(first.blocking, 0u);
    EXPECT_EQ(first.saved, 0u);
    EXPECT_EQ(second.name, "2.2.0");
    EXPECT_EQ(second.info, "Nouvelle base de donnees.");
    EXPECT_EQ(second.kind, 1u);
    EXPECT_EQ(second.blocking, 1u);
    EXPECT_NE(state().find("LISTE_VERSION=2.1.0|2.2.0|\n"), std::string::npos) << state();
  }

  NginxServer nginx;
};

TEST_F(Discovery, TheServersAnswersGiveTheVersionsAfterExactlyTheExpectedRequests) {
  initialise();
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  // The requests belong to this first versionCount(), not to initialise(), so the codes are
  // checked once before it and once after.
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  expectTheTwoVersions();
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].requestLine, "GET /updates/Bienvenue?OpenAgent&Langue=FR HTTP/1.1");
  EXPECT_EQ(log[1].requestLine,
            "GET /updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.0 HTTP/1.1");
  // The follow-up question carries the last version of the first answer, not the installed 1.0.
  EXPECT_EQ(log[2].requestLine,
            "GET /updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=2.2.0 HTTP/1.1");
  for (const AccessEntry& entry : log) {
    EXPECT_EQ(entry.authorization, "Basic bm90ZXM6c2VjcmV0");  // notes:secret
    EXPECT_EQ(entry.status, 200);
  }
}

TEST_F(Discovery, VersionInfoRespectsTheHostsBuffers) {
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  // The sizes force cuts: "2.2.0" in 4 bytes becomes "2.2" and its terminator, and a 1-byte
  // description buffer holds the terminator alone. The 'q' and the 9s are there to be overwritten.
  char name[4] = "xyz", info[1] = {'q'};
  uint32_t kind = 9, blocking = 9, saved = 9;
  getVersionInfo(1, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
  EXPECT_STREQ(name, "2.2");
  EXPECT_EQ(info[0], '\0');
  EXPECT_EQ(kind, 1u);
  // A null description buffer with a size of 10 is reported as a bad buffer, yet the other outputs
  // are still filled: kind goes from the 1 of the previous call to the 0 of version 2.1.0.
  getVersionInfo(0, name, sizeof name, nullptr, 10, &kind, &blocking, &saved);
  EXPECT_EQ(codes().result, code::kResultBadBuffer);
  EXPECT_EQ(kind, 0u);
  // With two versions, index 2 is the first one out of range. The marker "abc" shows that such a
  // call leaves the name buffer untouched.
  std::strcpy(name, "abc");
  getVersionInfo(2, name, sizeof name, info, sizeof info, &kind, &blocking, &saved);
  EXPECT_EQ(codes().result, code::kResultBadIndex);
  EXPECT_STREQ(name, "abc");
}

TEST_F(Discovery, ThroughAnAuthenticatingProxy) {
  if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxyServer proxy("proxyuser", "proxypass");
  settings["Proxy/PROXY"] = proxy.address();
  settings["Proxy/USER_PROXY"] = "proxyuser";
  // The setting holds the password in scrambled form, while the proxy was started with the plain
  // one. The user name is stored as it is.
  settings["Proxy/PSWD_PROXY"] = scrambled("proxypass");
  initialise();
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  expectTheTwoVersions();
}

TEST_F(Discovery, AWrongProxyPasswordGivesTheProxysRefusal) {
  if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxyServer proxy("proxyuser", "proxypass");
  settings["Proxy/PROXY"] = proxy.address();
  settings["Proxy/USER_PROXY"] = "proxyuser";
  settings["Proxy/PSWD_PROXY"] = scrambled("wrong");
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  // The secondary code is the HTTP status of the refusal itself, so a host can tell a refused
  // login from a connection that failed.
  EXPECT_EQ(codes(), (Codes{code::kResultDiscoveryFailed, code::kHttpStatus, 401}));
  // With no version found the list is written empty, without a single "|".
  EXPECT_NE(state().find("LISTE_VERSION=\n"), std::string::npos) << state();
}

TEST_F(Discovery, AClosedServerPortTellsWhetherTheInternetAnswers) {
  settings["Communication/URL_LANCEMENT"] = "http://" + loopbackAddress(closedLoopbackPort()) + "/updates";
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{code::kResultDiscoveryFailed, code::kSocketError, 10061}));
  // The first session is closed so that the second initialise() starts with the new PING_HOST. The
  // update server's port stays closed in both runs; only the probe's outcome moves the secondary
  // code from 10061 to 10064, and a 302 is answer enough.
  closeOndravel();
  ReachabilityResponder responder(302);
  settings["Communication/PING_HOST"] = responder.address();
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_EQ(codes(), (Codes{code::kResultDiscoveryFailed, code::kSocketError, 10064}));
  EXPECT_GE(responder.requestCount(), 1u);
}

TEST_F(Discovery, LocalModeReadsTheListOnceAndSendsNothing) {
  // The installed version is 1.0, so 0.9 and 1.0 itself are passed over and two versions remain.
  // The list is not asked for again with 3.0, unlike with a server.
  writeFile(dir.sub("liste.txt"), "1\n~0.9\n~1.0\n~2.0\nDeux.\n~3.0\n");
  settings["Config/LOCAL_DIR"] = dir.path();
  initialise();
  EXPECT_EQ(versionCount(), 2u);
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(versionInfo(0).name, "2.0");
  EXPECT_EQ(versionInfo(0).info, "Deux.");
  EXPECT_EQ(versionInfo(1).name, "3.0");
  EXPECT_TRUE(nginx.accessLog().empty());
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
}

// Names whose package names once met ("1.1", "1_1") are listed apart.
TEST_F(Discovery, NamesThatAreNoSafeNamesAreNotListed) {
  // Four names are refused: the one with "|", which separates names in LISTE_VERSION, the two with
  // a slash or a backslash, and the one with control characters. "Texte" stands under a refused
  // name and is dropped with it, which makes five ignored lines. The "+" still applies to 1_1, the
  // last accepted name above it.
  nginx.setAgentAnswer("updates/DetermineVersion", "1.0",
                       "1\n~1.1|evil|target\nTexte\n~1.1\n~1_1\n+\n~a/b\n~a\\b\n~a\x1b]0;x\x07\n#2.0\n");
  nginx.setAgentAnswer("updates/DetermineVersion", "2.0", "0\n");
  LogCapture capture;
  initialise();
  ASSERT_EQ(versionCount(), 3u);
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(versionInfo(0).name, "1.1");
  // An empty description shows that the text under the refused "1.1|evil|target" did not slip to
  // the next accepted version.
  EXPECT_EQ(versionInfo(0).info, "");
  EXPECT_EQ(versionInfo(0).blocking, 0u);
  EXPECT_EQ(versionInfo(1).name, "1_1");
  EXPECT_EQ(versionInfo(1).blocking, 1u);
  EXPECT_EQ(versionInfo(2).name, "2.0");
  EXPECT_NE(state().find("LISTE_VERSION=1.1|1_1|2.0|\n"), std::string::npos) << state();
  EXPECT_EQ(capture.count("version refusée"), 4u);
  // Control bytes are logged as visible \x1B and \x07, so a name from the server cannot act on a
  // terminal that shows the log.
  EXPECT_TRUE(capture.contains("caractère interdit dans son nom : a\\x1B]0;x\\x07", "WARN"));
  EXPECT_TRUE(capture.contains("5 ligne(s) de la réponse ignorée(s), dont 4 version(s) refusée(s)", "WARN"));
  // Nothing of the refused names reached a request.
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[2].requestLine.find("&version=2.0 "), std::string::npos) << log[2].requestLine;
}

// A host process that discovers the versions: what it prints as "key=value" lines.
std::map<std::string, std::string> discoverInAHost(const std::string& directory) {
  const std::string output = directory + "/host.out";
  // The host runs from the given directory, where its Ondravel.ini and Ondravel.log are. Both
  // output streams go to one file, which is shown if the exit code is not 0.
  EXPECT_EQ(run("cd '" + directory + "' && '" + ONDRAVEL_C_HOST + "' discover > '" + output + "' 2>&1"), 0)
      << readFile(output);
  std::map<std::string, std::string> values;
  std::istringstream lines(readFile(output));
  for (std::string line; std::getline(lines, line);) {
    // The split is at the first "=", so a value may hold others. Lines without one are skipped,
    // and a repeated key keeps its last value.
    const size_t equal = line.find('=');
    if (equal != std::string::npos) values[line.substr(0, equal)] = line.substr(equal + 1);
  }
  return values;
}

// Counts lines, not occurrences: a line that holds the part twice counts once.
size_t linesHolding(const std::string& text, const std::string& part) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// Answers as large as an agent's answer may be (16 MiB): one description line, and lines that are
// all refused or skipped; and a 100 MB answer, refused unread. The host's memory stays near its
// usual size and its log holds a few lines about them.
TEST_F(Discovery, HugeAnswersKeepTheHostsMemoryAndLogSmall) {
#ifdef ONDRAVEL_SANITIZED
  GTEST_SKIP() << "the memory of a sanitizer build says nothing about the component";
#endif
  // The lines around the long ones keep each answer within the bound.
  constexpr size_t kAnswerBytes = static_cast<size_t>(agents::kMaxAnswerBytes) - 64;
  // 104857600 bytes of filler. The lines around it, "1", "~2.0" and the last line end, add 2 + 5 +
  // 1 = 8 bytes, hence the + 8 in the announced length the log must give.
  constexpr size_t kRefusedAnswerBytes = 100u << 20;
  // Near the usual 10 MiB: a host that held one whole answer would pass 26 MiB.
  constexpr long kPeakBoundKib = 24 * 1024;
  std::string refusedLines;
  refusedLines.reserve(kAnswerBytes + 64);
  while (refusedLines.size() + 11 <= kAnswerBytes) refusedLines += "~2|0\ntexte\n";
  // One unit is 11 bytes: "~2|0" with its line end is 5, "texte" with its own is 6. Each unit
  // gives one refused version and one skipped description line, so the ignored lines are twice
  // this count.
  const size_t refusedCount = refusedLines.size() / 11;
  // The texts are compared with what the host prints, and firstInfoLength is the length it gives
  // for the first description. In the second case the repeated 2.0 and the 9.9 after it are
  // neither listed nor part of the ignored count.
  struct Case {
    const char* what;
    std::string answer;
    std::string count, codes, firstInfoLength, summary;
    size_t summaryLines;
  } cases[] = {
      {"a description line of 16 MiB", "1\n~2.0\n" + std::string(kAnswerBytes, 'd') + "\n#2.1\ncourt\n", "2", "1,1,0",
       "1023", "description de la version 2.0 coupée à 1023 caractères", 1},
      {"16 MiB of refused and skipped lines", "1\n~2.0\n" + refusedLines + "~2.1\n~2.0\n~9.9\n", "2", "1,1,0", "0",
       std::to_string(2 * refusedCount) + " ligne(s) de la réponse ignorée(s), dont " + std::to_string(refusedCount) +
           " version(s) refusée(s)",
       1},
      // Once per attempt.
      {"a 100 MB answer", "1\n~2.0\n" + std::string(kRefusedAnswerBytes, 'd') + "\n", "0", "-1001,-7,0", "",
       "Erreur réponse trop longue : " + std::to_string(kRefusedAnswerBytes + 8) + " octets annoncés, au plus " +
           std::to_string(agents::kMaxAnswerBytes),
       3},
  };
  refusedLines.clear();
  // clear() alone keeps the capacity; this asks for the memory back, as is done below for each
  // answer once nginx has it.
  refusedLines.shrink_to_fit();
  nginx.setAgentAnswer("updates/DetermineVersion", "2.1", "0\n");
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    nginx.setAgentAnswer("updates/DetermineVersion", "1.0", c.answer);
    c.answer.clear();
    c.answer.shrink_to_fit();
    // initialise() is not called in this process, so the settings must be written out for the host
    // to read.
    writeIni();
    // The log goes before each run, so that the line counts below concern one case only.
    run("rm -f '" + dir.sub("Ondravel.log") + "'");
    std::map<std::string, std::string> host = discoverInAHost(dir.path());
    EXPECT_EQ(host["count"], c.count);
    EXPECT_EQ(host["ex"], c.codes);
    if (c.count == "2") {
      EXPECT_EQ(host["name0"], "2.0");
      EXPECT_EQ(host["info0"], c.firstInfoLength);
      EXPECT_EQ(host["name1"], "2.1");
    }
    // A missing key reads as an empty string, on which std::stol would throw, so the test stops
    // here first.
    ASSERT_FALSE(host["peak_kib"].empty());
    const long peak = std::stol(host["peak_kib"]);
    // The pointer difference is the index of the case, which gives each one its own property name.
    RecordProperty(std::string("peak_kib_") + std::to_string(&c - cases), static_cast<int>(peak));
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakBoundKib);
    const std::string log = readFile(dir.sub("Ondravel.log"));
    EXPECT_EQ(linesHolding(log, c.summary), c.summaryLines) << c.summary;
    // However many lines are refused, the warnings about single ones are capped; the 5 leaves room
    // for the summary and the other lines of that method.
    EXPECT_LE(linesHolding(log, "CVersionProc::extractListeVersion]: "), CVersionProc::kMaxAnswerWarnings + 5);
    EXPECT_LT(log.size(), 1u << 20);
  }
}

TEST_F(Discovery, QueriesAreRefusedWhileADownloadRuns) {
  writeFile(dir.sub("liste.txt"), "1\n~1.0\n~2.0\n");
  // The package only has to be large: 256 MiB to copy keep the run busy while the queries below
  // are made. The file is no valid ZIP.
  run("truncate -s 256M " + dir.sub("inter2_0.zip"));
  settings["Config/LOCAL_DIR"] = dir.path();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kNothingYet, code::kNoDetail}));
  // 77 is a marker: a refused query must leave the caller's count as it was.
  uint32_t count = 77;
  getVersionCount(&count);
  EXPECT_EQ(count, 77u);
  int32_t result = 0;
  getResultOndravel(&result);
  EXPECT_EQ(result, -1005);
  getResultOndravel(&result);
  EXPECT_EQ(result, 1);  // the first call reset the result code; the thread still runs
  // The run is told to stop and then waited for, so that its thread does not outlive the test.
  closeDownload();
  EXPECT_TRUE(waitForRun());
}

// A whole discovery against raw answers: the welcome, then the version lists, each as the
// fault server sends it; the last script answers every later request.
struct RawListCase {
  const char* what;
  std::vector<FaultScript> lists;
  std::vector<std::string> names;
  Codes codes;
};

class RawAnswerDiscovery : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    // Both receive timeouts are cut to half a second, so a case whose answer stays short of its
    // announced length does not hold up the suite.
    settings["Test/RECV_TIMEOUT_MS"] = "500";
    settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "500";
  }
};

TEST_F(RawAnswerDiscovery, ListsAreReadAsHttpFramesThem) {
  const Codes found{code::kResultSuccess, code::kOk, code::kNoDetail};
  // A "0" list ends the discovery. As the last script it also serves any later request.
  const FaultScript end = FaultScript::answer(FaultScript::httpAnswer("200 OK", "0\r\n"));
  const std::string list = "1\r\n~2.1.0\r\nCorrections.\r\n#2.2.0\r\n";
  const std::vector<std::string> both = {"2.1.0", "2.2.0"};
  // The CR is then the 254th character and the LF opens the next piece. Reading must join the two
  // without adding a line or losing the end of the name.
  const std::string longName = "9." + std::string(250, '1');  // "~" and it: 253 characters, then CR LF
  // A length of 4 taken from the X-Original field would cut the list after "1", CR, LF and "~".
  // The truncated follow-up sends 9 of its 100 bytes: its 3.0 is not listed, but 2.1.0 from the
  // whole first list stays, although the codes report a failure.
  const RawListCase cases[] = {
      {"a chunked list", {FaultScript::answer(FaultScript::chunkedAnswer(list, 5)), end}, both, found},
      {"a list that ends at the close", {FaultScript::answer("HTTP/1.1 200 OK\r\n\r\n" + list), end}, both, found},
      {"a field whose name ends in Content-Length",
       {FaultScript::answer(FaultScript::httpAnswer("200 OK", list, "X-Original-Content-Length: 4\r\n")), end},
       both,
       found},
      {"a CR LF across the 254-character piece",
       {FaultScript::answer(FaultScript::httpAnswer("200 OK", "1\r\n~" + longName + "\r\n#2.2.0\r\n")), end},
       {longName, "2.2.0"},
       found},
      {"a truncated follow-up list adds no version",
       {FaultScript::answer(FaultScript::httpAnswer("200 OK", "1\r\n~2.1.0\r\n")),
        FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n1\r\n~3.0\r\n")},
       {"2.1.0"},
       {code::kResultDiscoveryFailed, code::kAnswerIncomplete, code::kNoDetail}},
      {"a 404 page that holds a list with a status line 200",
       {FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "HTTP/1.0 200 OK\r\n\r\n1\r\n~6.6\r\n"))},
       {},
       {code::kResultDiscoveryFailed, code::kHttpStatus, 404}},
      {"a gzipped list",
       {FaultScript::answer(FaultScript::httpAnswer("200 OK", list, "Content-Encoding: gzip\r\n"))},
       {},
       {code::kResultDiscoveryFailed, code::kNoHttpStatus, code::kNoDetail}},
  };
  for (const RawListCase& c : cases) {
    SCOPED_TRACE(c.what);
    FaultServer server;
    settings["Communication/URL_LANCEMENT"] = "http://" + server.address() + "/updates";
    // The welcome is the first request of a discovery, so its script must stand before the lists
    // or every list would answer the wrong request.
    std::vector<FaultScript> scripts = {FaultScript::answer(FaultScript::httpAnswer("200 OK", "bienvenue"))};
    scripts.insert(scripts.end(), c.lists.begin(), c.lists.end());
    server.setScripts(scripts);
    initialise();
    const uint32_t count = versionCount();  // the discovery
    EXPECT_EQ(codes(), c.codes);            // before getVersionInfo, which resets the result code
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.push_back(versionInfo(static_cast<int32_t>(i)).name);
    EXPECT_EQ(names, c.names);
    // Each case has its own server and address, so the session ends here and the next initialise()
    // starts with the new URL.
    closeOndravel();
  }
}

}  // namespace
