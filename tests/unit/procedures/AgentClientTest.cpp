// The server's agents as the procedures ask them: agent URLs filled and bounded, answers bounded,
// texts of the server's answers kept below the configured server, and in local mode the local
// list file as every agent's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "manager/RunSettings.h"
#include "procedures/AgentClient.h"
#include "procedures/Agents.h"
#include "support/FaultServer.h"
#include "support/NonRegularFiles.h"
#include "support/TinyFileSystem.h"
#include "unit/http/UpdateServerFixture.h"

namespace {

using ondravel::procedures::AgentClient;
using std::chrono::milliseconds;
using testsupport::FaultScript;
using testsupport::FaultServer;

FaultScript silentAfter(const std::string& bytes, milliseconds hold) {
  FaultScript script = FaultScript::answer(bytes);
  script.holdOpen = hold;
  return script;
}

class AgentClientTest : public HttpFixture {
 protected:
  // The agents of the configuration as it is now, as the manager makes them for a run.
  AgentClient agentClient() const { return ondravel::manager::agentClient(*config); }
  // 1 when the agent's answer was received (or the local list copied).
  int32_t fetch(const char* agentTemplate, std::string& answerPath, const char* version) const {
    return agentClient().fetch(agentTemplate, answerPath, version).received ? 1 : 0;
  }
};

// The request line of an agent carries the configuration's values where its template says, and
// nothing for a value never set.
TEST_F(AgentClientTest, TheAgentUrlCarriesTheConfiguredValues) {
  FaultServer server;
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "0\n")));
  config->setUrl(("http://" + server.address() + "/base").c_str());
  config->setPathUpdateLocal("INTERNET");
  std::string answerPath;
  ASSERT_EQ(fetch("V?L=###&n=###&p=###&v=###", answerPath, "2.0 beta"), 1);
  config->setLangue("FR");
  config->setNomApp("Sample App");
  config->setPswdApp("p&w");
  ASSERT_EQ(fetch("DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###", answerPath, "5.1"), 1);
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /base/V?L=&n=&p=&v=2.0%20beta HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_EQ(
      requests[1].rfind("GET /base/DetermineVersion?openagent&Langue=FR&nom=Sample%20App&passwd=p%26w&version=5.1 "
                        "HTTP/1.1\r\n",
                        0),
      0u)
      << requests[1];
}

// The agent URL is held to its size once its values are encoded: nothing is sent beyond it.
TEST_F(AgentClientTest, AgentUrlsBeyondTheirSizeAreRefusedAndNothingIsSent) {
  FaultServer server;
  const std::string port = std::to_string(server.port());
  const struct {
    const char* name;
    std::function<int32_t()> run;
  } cases[] = {
      {"agent URL of 512",
       [&] {
         config->setPathUpdateLocal("INTERNET");
         config->setUrl(("http://127.0.0.1:" + port).c_str());
         config->setLangue("FR");
         std::string answer;  // "V?L=FR&n=&p=&v=" and 497 characters
         return fetch("V?L=###&n=###&p=###&v=###", answer, std::string(497, 'v').c_str());
       }},
      {"agent URL of 512 once encoded",
       [&] {
         config->setPathUpdateLocal("INTERNET");
         config->setUrl(("http://127.0.0.1:" + port).c_str());
         config->setLangue("FR");
         std::string answer;  // "V?L=FR&n=&p=&v=" and 165 "%20" and "vv": 182 characters before
         const std::string version = std::string(165, ' ') + "vv";
         return fetch("V?L=###&n=###&p=###&v=###", answer, version.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(c.run(), 0);
    EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
    EXPECT_TRUE(log.contains("Erreur texte trop long", "ERROR"));
  }
  EXPECT_EQ(server.connectionCount(), 0u);
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

TEST_F(AgentClientTest, AgentAnswersAreBoundedAndPartsAreNot) {
  FaultServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  config->setUrl(url.c_str());
  config->setPathUpdateLocal("INTERNET");
  config->setTORecvDef(300);
  config->setTORecv(300);
  const std::string closeDelimited = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string longest(static_cast<size_t>(agents::kMaxAnswerBytes), 'a');
  AgentClient client = agentClient();
  std::string answerPath;

  server.setScript(FaultScript::answer(closeDelimited + longest));
  ASSERT_TRUE(client.fetch("Bienvenue?OpenAgent&Langue=###", answerPath, "").received);
  EXPECT_EQ(testsupport::readFile(answerPath).size(), longest.size());

  // Each refused three times, none waiting for its time-out.
  const struct {
    const char* what;
    FaultScript script;
    const char* logged;
  } refused[] = {
      {"16 GiB announced, refused at the header",
       silentAfter("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(int64_t{16} << 30) + "\r\n\r\n",
                   milliseconds(5000)),
       "Erreur réponse trop longue"},
      {"one byte too many", FaultScript::answer(closeDelimited + longest + "a"),
       "Erreur réponse trop longue : plus de 16777216 octets"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    server.setScript(c.script);
    log.clear();
    EXPECT_FALSE(client.fetch("Bienvenue?OpenAgent&Langue=###", answerPath, "").received);
    EXPECT_STATUS(code::kAnswerIncomplete, code::kNoDetail);
    EXPECT_EQ(log.count(c.logged), 3u);
    EXPECT_FALSE(log.contains("recv2"));
    EXPECT_FALSE(testsupport::fileExists(answerPath)) << "the refused answer's beginning stays on the disk";
  }

  ASSERT_TRUE(client.http().downloadData({url + "/f", {}}, {destination()}).received);
  EXPECT_EQ(testsupport::readFile(destination()).size(), longest.size() + 1);
}

// Local source: the list file of a local directory becomes the answer file, nobody is contacted.
TEST_F(AgentClientTest, LocalSourceCopiesTheListFile) {
  testsupport::TempDir depot;
  testsupport::writeFile(depot.sub("liste.txt"), "5.1;local\n");
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("work/zone").c_str());
  std::string answerPath;
  EXPECT_EQ(fetch("ignored###", answerPath, "x"), 1);
  EXPECT_EQ(answerPath, dir.sub("work/zone/inter0.tmp"));
  EXPECT_EQ(testsupport::readFile(answerPath), "5.1;local\n");

  config->setFileNameUpdateLocal("absent.txt");
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(fetch("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
}

// A local list is held to the bound of a server's answer: a sparse file one byte above it is
// refused before anything is copied; the bound itself is copied.
TEST_F(AgentClientTest, ALocalListAboveTheAgentAnswerBoundIsNotStored) {
  testsupport::TempDir depot;
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("work").c_str());
  const auto bound = static_cast<uintmax_t>(agents::kMaxAnswerBytes);
  std::string answerPath;
  testsupport::writeFile(depot.sub("liste.txt"), "");
  std::filesystem::resize_file(depot.sub("liste.txt"), bound + 1);
  EXPECT_EQ(fetch("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_EQ(log.count("Erreur fichier liste local " + depot.sub("liste.txt") +
                      " trop long (au plus 16777216 octets) : non lu"),
            1u);
  EXPECT_TRUE(answerPath.empty());
  EXPECT_FALSE(testsupport::fileExists(dir.sub("work/inter0.tmp"))) << "nothing is copied";

  std::filesystem::resize_file(depot.sub("liste.txt"), bound);
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(fetch("ignored###", answerPath, "x"), 1);
  EXPECT_EQ(std::filesystem::file_size(answerPath), bound);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
}

// A working directory without room for the local list: the file's failure (-1), its line naming
// the answer file and the full disk.
TEST_F(AgentClientTest, ALocalListThatFindsNoRoomNamesTheAnswerFile) {
  testsupport::TinyFileSystem tiny(dir.sub("tiny"), 1);
  if (!tiny.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  testsupport::TempDir depot;
  testsupport::writeFile(depot.sub("liste.txt"), std::string(size_t{2} << 20, 'l'));
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("tiny").c_str());
  std::string answerPath;
  EXPECT_EQ(fetch("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_TRUE(log.contains(
      "Erreur ecriture fichier de reception '" + dir.sub("tiny/inter0.tmp") + "' : disque plein (errno ", "ERROR"));
}

// No working directory, no answer: neither the server nor the local list is read, and nothing
// is written at the root of the file system.
TEST_F(AgentClientTest, WithoutAWorkingDirectoryNoAnswerIsFetched) {
  config->setUrl(("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort())).c_str());
  config->setPathUpdateLocal("INTERNET");
  config->setExtract("");
  std::string answerPath;
  EXPECT_EQ(fetch("Bienvenue?OpenAgent&Langue=###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_TRUE(log.contains("EXTRACT vide", "ERROR"));
  EXPECT_FALSE(log.contains("Erreur connect"));
}

// A list that is not a regular file is a list that cannot be opened: at once, with nothing
// written and the status record untouched.
TEST_F(AgentClientTest, ALocalListThatIsNoRegularFileIsNotOpened) {
  using testsupport::NonRegularFile;
  testsupport::TempDir depot;
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  for (NonRegularFile kind : {NonRegularFile::Fifo, NonRegularFile::LinkToDevice, NonRegularFile::Directory}) {
    SCOPED_TRACE(testsupport::nameOf(kind));
    testsupport::run("rm -rf '" + depot.sub("liste.txt") + "'");
    testsupport::makeNonRegularFile(kind, depot.sub("liste.txt"));
    testsupport::FifoWatchdog watchdog(depot.sub("liste.txt"));
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    std::string answerPath;
    EXPECT_EQ(fetch("ignored###", answerPath, "x"), 0);
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    EXPECT_FALSE(testsupport::fileExists(dir.sub("inter0.tmp")));
  }
}

// A version name from the server's answers is a query value of the agent URL: one that points at
// another server is refused before any connection, so the account goes nowhere else.
TEST_F(AgentClientTest, AVersionNameThatPointsAtAnotherServerIsRefusedBeforeAnyConnection) {
  testsupport::FaultServer server, other;
  server.setScript(testsupport::FaultScript::answer(testsupport::FaultScript::httpAnswer("200 OK", "0\n")));
  config->setUrl(server.address().c_str());  // without scheme: "http://" in the version was taken for it
  config->setPathUpdateLocal("INTERNET");
  const char* const agent = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
  for (const std::string& version : {"http://" + other.address() + "/", "http:%2F%2F" + other.address() + "/"}) {
    SCOPED_TRACE(version);
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    std::string answerPath;
    EXPECT_EQ(fetch(agent, answerPath, version.c_str()), 0);
    EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  }
  EXPECT_EQ(log.count("Erreur URL hors du serveur configuré, requête non envoyée : http"), 2u);
  EXPECT_EQ(other.connectionCount(), 0u);
  EXPECT_EQ(server.connectionCount(), 0u);

  std::string answerPath;
  EXPECT_EQ(fetch(agent, answerPath, "2.1"), 1);
  EXPECT_EQ(server.connectionCount(), 1u);
}

class AgentClientNginx : public UpdateServerFixture {
 protected:
  void SetUp() override {
    UpdateServerFixture::SetUp();
    if (IsSkipped()) return;
    startServer();
  }

  // The version list after 5.0 arrives in the answer file; nginx logged this request line, with
  // the server's account, and answered 200.
  void expectVersionListFor50(const std::string& requestLine) {
    std::string answerPath;
    ASSERT_TRUE(ondravel::manager::agentClient(*config).fetch(kAgent, answerPath, "5.0").received);
    EXPECT_EQ(answerPath, dir.sub("inter0.tmp"));
    EXPECT_EQ(testsupport::readFile(answerPath), "5.1;Version 5.1\n");
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    const auto entries = nginx.waitForAccessLog(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].requestLine, requestLine);
    EXPECT_EQ(entries[0].authorization, serverAuthorization());
    EXPECT_EQ(entries[0].status, 200);
  }
};

TEST_F(AgentClientNginx, AgentAnswerChosenByVersionArrivesInTheAnswerFile) {
  expectVersionListFor50(kAgentRequestAfter50);
}

// nginx answers 400 to a request line with a space in its target: values are sent encoded.
TEST_F(AgentClientNginx, QueryValuesArriveEncodedSoThatASpaceInANameIsAnswered) {
  config->setNomApp("Sample App");
  config->setPswdApp("p&w=1");
  expectVersionListFor50(
      "GET /base/DetermineVersion?openagent&Langue=FR&nom=Sample%20App&passwd=p%26w%3D1&version=5.0 HTTP/1.1");
}

}  // namespace
