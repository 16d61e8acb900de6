#include "procedures/CVersionProc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "manager/RunSettings.h"
#include "procedures/AgentClient.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;

class CVersionProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.sub("work").c_str());
    configuration->setLangue("FR");
    configuration->setNomApp("App");
    configuration->setPswdApp("T44");
    configuration->setNomNotes("");
    configuration->setPswdNotes("");
    configuration->setProxy("");
    configuration->setVersion("1.0");
    configuration->setExtractMode("zip");
    configuration->setPathUpdateLocal("INTERNET");
    configuration->setPingHost(loopbackAddress(closedLoopbackPort()));
    configuration->setTORecv(2000);
    configuration->setTORecvDef(2000);
    configuration->setRetryDelayMs(0);
    configuration->setRetryWindowS(0);
    run("mkdir -p " + dir.sub("work"));
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  // Writes the answer where a download would leave it and returns its path. extractListeVersion
  // deletes the file, so each call needs a new one.
  std::string answer(const std::string& content) {
    writeFile(dir.sub("work/inter0.tmp"), content);
    return dir.sub("work/inter0.tmp");
  }

  // Discovery with what the manager hands down of the configuration above, its requests through
  // the client of a run made now.
  void discover() {
    ondravel::procedures::AgentClient client = ondravel::manager::agentClient(*configuration);
    versions.searchNewVersions(client, ondravel::manager::procedureSettings(*configuration), index);
  }
  // An answer of the server (the fixture's source).
  bool readAnswer(const std::string& path) { return versions.extractListeVersion(path, true); }

  std::vector<std::string> names() const {
    std::vector<std::string> listed;
    for (int32_t i = 0; i < versions.getNombreVersion(); ++i) listed.push_back(versions.getInfosVersion(i)->getName());
    return listed;
  }

  TempDir dir;
  CInterConfiguration* configuration = nullptr;
  CVersionProc versions;
  // Asked for at each discovery, as the manager asks it: the fixture's servers publish none.
  ondravel::procedures::IndexCheck index;
};

// Builds consecutive version lines: prefix "v" and count 2 give "~v0" and "~v1", each with its
// line end.
std::string numberedVersions(const std::string& prefix, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "~" + prefix + std::to_string(i) + "\n";
  return lines;
}

// One answer each: the versions it lists, whether it asks for a further answer, and a warning it
// writes.
struct AnswerCase {
  const char* what;
  std::string answer;
  std::vector<std::string> listed;
  bool more;  // discovery asks for a further answer
  // Part of a log line that must appear exactly once, as a warning. Empty text skips the check.
  std::string warning;
};

class AnswerTable : public CVersionProcTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTable, GivesTheListedVersions) {
  const AnswerCase& c = GetParam();
  LogCapture capture;
  EXPECT_EQ(readAnswer(answer(c.answer)), c.more);
  EXPECT_EQ(names(), c.listed);
  EXPECT_EQ(versions.getNombreVersion(), static_cast<int32_t>(c.listed.size()));
  if (!c.warning.empty()) {
    EXPECT_EQ(capture.count(c.warning), 1u) << c.warning;
    EXPECT_TRUE(capture.contains(c.warning, "WARN")) << c.warning;
  }
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTable,
    ::testing::Values(
        AnswerCase{"a repeated version ends the answer",
                   "1\n~2.0\n~3.0\n~2.0\n~4.0\n",
                   {"2.0", "3.0"},
                   false,
                   "version déjà dans la liste, fin de la recherche : 2.0"},
        AnswerCase{"a full list ends the answer with one warning", "1\n" + numberedVersions("v", 1005) + "#after\n",
                   [] {
                     std::vector<std::string> first;
                     for (int i = 0; i < 1000; ++i) first.push_back("v" + std::to_string(i));
                     return first;
                   }(),
                   false, "nombre maximal de versions atteint (1000), fin de la recherche"},
        AnswerCase{"the flag file's separator",
                   "1\n~1.1|evil|target\n~2.0\n",
                   {"2.0"},
                   true,
                   "version refusée, caractère interdit dans son nom : 1.1|evil|target"},
        AnswerCase{
            "a slash", "1\n~../x\n~2.0\n", {"2.0"}, true, "version refusée, caractère interdit dans son nom : ../x"},
        AnswerCase{"a backslash", "1\n~..\\x\n", kNone, false,
                   "version refusée, caractère interdit dans son nom : ..\\x"},
        AnswerCase{"a tab, logged escaped", "1\n~2\t0\n", kNone, false,
                   "version refusée, caractère interdit dans son nom : 2\\x090"},
        AnswerCase{"an escape sequence, logged escaped", "1\n#2.0\x1b[31m\n~3.0\r\r\n", kNone, false,
                   "version refusée, caractère interdit dans son nom : 2.0\\x1B[31m"},
        AnswerCase{"an empty name, its description skipped",
                   "1\n~\nwhat\n+\n~2.0\n",
                   {"2.0"},
                   true,
                   "version refusée, nom vide"},
        AnswerCase{"an empty name of kind 1", "1\n#\n", kNone, false, "version refusée, nom vide"},
        AnswerCase{"a DEL", "1\n~2.0\x7f\n~2.0\n", {"2.0"}, true, "caractère interdit dans son nom : 2.0\\x7F"},
        AnswerCase{"names whose package names once met", "1\n~1.1\n~1_1\n#2.0\n", {"1.1", "1_1", "2.0"}, true, ""},
        AnswerCase{"names whose package names once met, then a repeat",
                   "1\n~1_1\n~1.1\n~1_1\n",
                   {"1_1", "1.1"},
                   false,
                   "version déjà dans la liste, fin de la recherche : 1_1"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(CVersionProcTest, TheLinesOfARefusedVersionAreSkippedAndCounted) {
  LogCapture capture;
  EXPECT_TRUE(readAnswer(answer("1\norphan\n~1.0\n~1/0\nText of 1/0\n+\n~a|b\nmore\n\n~2.0\nOk\n")));
  ASSERT_EQ(names(), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), "");
  EXPECT_EQ(versions.getInfosVersion(0)->getBlocking(), 0);
  EXPECT_EQ(versions.getInfosVersion(1)->getInfo(), "Ok");
  EXPECT_TRUE(capture.contains("6 ligne(s) de la réponse ignorée(s), dont 2 version(s) refusée(s)", "WARN"));
}

TEST_F(CVersionProcTest, ADescriptionKeepsWhatTheHostsBufferCanHoldWithOneWarning) {
  std::string lines = "1\n~2.0\n";
  for (int i = 0; i < 40; ++i) lines += std::string(100, static_cast<char>('a' + i % 26)) + "\n";
  lines += std::string(10000, 'z') + "\n~3.0\nshort\n";
  LogCapture capture;
  EXPECT_TRUE(readAnswer(answer(lines)));
  ASSERT_EQ(versions.getNombreVersion(), 2);
  const std::string& kept = versions.getInfosVersion(0)->getInfo();
  ASSERT_EQ(kept.size(), CMajElement::kTextCapacity - 1);
  EXPECT_EQ(kept.substr(0, 100), std::string(100, 'a'));
  EXPECT_EQ(kept.substr(1000), std::string(23, 'k'));
  EXPECT_EQ(versions.getInfosVersion(1)->getInfo(), "short");
  EXPECT_EQ(capture.count("description de la version 2.0 coupée à 1023 caractères"), 1u);
  EXPECT_EQ(capture.count("coupée"), 1u);
}

TEST_F(CVersionProcTest, AMillionSkippedLinesWriteAFewLinesOfLog) {
  std::string lines = "1\n";
  for (int i = 0; i < 500000; ++i) lines += "orphan\n";
  lines += "~1.0\n";
  for (int i = 0; i < 500000; ++i) lines += "~1|0\n";
  lines += "~2.0\n";
  LogCapture capture;
  EXPECT_TRUE(readAnswer(answer(lines)));
  EXPECT_EQ(names(), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(capture.count("refusée"), CVersionProc::kMaxAnswerWarnings + 1);  // the last one: the count
  EXPECT_TRUE(capture.contains("1000000 ligne(s) de la réponse ignorée(s), dont 500000 version(s) refusée(s)", "WARN"));
  EXPECT_LT(capture.lines().size(), 200u);
  // The allowance is the discovery's: a further answer adds its count, not its warnings.
  capture.clear();
  EXPECT_TRUE(readAnswer(answer("1\n~a|b\n~3.0\n")));
  EXPECT_FALSE(capture.contains("caractère interdit"));
  EXPECT_TRUE(capture.contains("1 ligne(s) de la réponse ignorée(s), dont 1 version(s) refusée(s)", "WARN"));
}

TEST_F(CVersionProcTest, ALocalListRefusesNamesTheSameWay) {
  writeFile(dir.sub("list.txt"), "1\n~1.0\n~2/0\n~2.0\n~2|0\n~3.0\n");
  configuration->setPathUpdateLocal(dir.path().c_str());
  configuration->setFileNameUpdateLocal("list.txt");
  LogCapture capture;
  discover();
  EXPECT_EQ(names(), (std::vector<std::string>{"2.0", "3.0"}));
  EXPECT_TRUE(capture.contains("caractère interdit dans son nom : 2/0", "WARN"));
  EXPECT_TRUE(capture.contains("caractère interdit dans son nom : 2|0", "WARN"));
}

TEST_F(CVersionProcTest, AnswerLinesBuildTheRecords) {
  const std::string path = answer("1\r\n~2.1.0\r\nCorrections\r\n diverses.\r\n\r\n#2.2.0\r\n+ignored\r\n");
  EXPECT_TRUE(readAnswer(path));
  ASSERT_EQ(versions.getNombreVersion(), 2);
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), "Corrections diverses.");
  EXPECT_EQ(versions.getInfosVersion(0)->getBlocking(), 0);
  EXPECT_EQ(versions.getInfosVersion(1)->getName(), "2.2.0");
  EXPECT_EQ(versions.getInfosVersion(1)->getKind(), 1);
  EXPECT_EQ(versions.getInfosVersion(1)->getBlocking(), 1);
  EXPECT_FALSE(fileExists(path));
}

TEST_F(CVersionProcTest, AStatusLineOfZeroOffersNothing) {
  const std::string path = answer("0\n~9.9\n");
  EXPECT_FALSE(readAnswer(path));
  EXPECT_EQ(versions.getNombreVersion(), 0);
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(readAnswer(dir.sub("work/absent.tmp")));
}

TEST_F(CVersionProcTest, LongLinesAreReadInPiecesOf254Characters) {
  const std::string path = answer("1\n~" + std::string(300, 'v') + "\n");
  EXPECT_TRUE(readAnswer(path));
  ASSERT_EQ(versions.getNombreVersion(), 1);
  EXPECT_EQ(versions.getInfosVersion(0)->getName(), std::string(253, 'v'));
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), std::string(47, 'v'));
}

TEST_F(CVersionProcTest, TextBeforeTheFirstVersionIsIgnored) {
  const std::string path = answer("1\norphan text\n+\n~3.0\n");
  EXPECT_TRUE(readAnswer(path));
  ASSERT_EQ(versions.getNombreVersion(), 1);
  EXPECT_EQ(versions.getInfosVersion(0)->getInfo(), "");
  EXPECT_EQ(versions.getInfosVersion(0)->getBlocking(), 0);
}

TEST_F(CVersionProcTest, AVersionAlreadyListedEndsDiscovery) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  NginxServer nginx;
  // A server that ignores the version asked for and always offers the same list.
  nginx.addFile("u/DetermineVersion", "1\n~2.0\n~3.0\n");
  nginx.start();
  configuration->setUrl(nginx.url("/u").c_str());
  LogCapture capture;
  discover();
  EXPECT_EQ(versions.getNombreVersion(), 2);
  // The index asked for first (the server has none), then the two version lists.
  EXPECT_EQ(nginx.waitForAccessLog(3).size(), 3u);
  EXPECT_TRUE(capture.contains("version déjà dans la liste, fin de la recherche : 2.0", "WARN"));
}

TEST_F(CVersionProcTest, DiscoveryStopsAtTheMaximumNumberOfVersions) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  NginxServer nginx;
  // Every answer offers fresh versions: 300 per answer, named after the version asked for.
  std::string first = "1\n";
  for (int i = 0; i < 300; ++i) first += "~a" + std::to_string(i) + "\n";
  nginx.setAgentAnswer("u/DetermineVersion", "1.0", first);
  for (const char* last : {"a299", "b299", "c299"}) {
    std::string next = "1\n";
    for (int i = 0; i < 300; ++i)
      next += "~" + std::string(1, static_cast<char>(last[0] + 1)) + std::to_string(i) + "\n";
    nginx.setAgentAnswer("u/DetermineVersion", last, next);
  }
  nginx.start();
  configuration->setUrl(nginx.url("/u").c_str());
  LogCapture capture;
  discover();
  EXPECT_EQ(versions.getNombreVersion(), static_cast<int32_t>(CVersionProc::kMaxVersions));
  // The index asked for first (the server has none), then the four version lists.
  EXPECT_EQ(nginx.waitForAccessLog(5).size(), 5u);
  EXPECT_TRUE(capture.contains("nombre maximal de versions atteint (1000), fin de la recherche", "WARN"));
}

TEST_F(CVersionProcTest, AFailedFirstRequestLeavesAnEmptyList) {
  configuration->setUrl(("http://" + loopbackAddress(closedLoopbackPort())).c_str());
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
  LogCapture capture;
  discover();
  EXPECT_EQ(versions.getNombreVersion(), 0);
  EXPECT_EQ(CErreur::getInstance()->getResultCode(), code::kResultDiscoveryFailed);
  EXPECT_TRUE(capture.contains("searchNewVersions(), pb récupération version : 1.0", "ERROR"));
}

TEST_F(CVersionProcTest, LocalModeKeepsOnlyTheVersionsAfterTheCurrentOne) {
  writeFile(dir.sub("list.txt"), "1\n~1.0\n~2.0\n~2.1\n~3.0\n");
  configuration->setPathUpdateLocal(dir.path().c_str());
  configuration->setFileNameUpdateLocal("list.txt");
  configuration->setVersion("2.0");
  discover();
  ASSERT_EQ(versions.getNombreVersion(), 2);
  EXPECT_EQ(versions.getInfosVersion(0)->getName(), "2.1");
  EXPECT_EQ(versions.getInfosVersion(1)->getName(), "3.0");
  configuration->setVersion("9.9");
  discover();
  EXPECT_EQ(versions.getNombreVersion(), 0);
}

}  // namespace
