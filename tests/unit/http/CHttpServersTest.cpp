// The transport against the real update server (nginx) and the real proxy (tinyproxy), and the
// verdicts when no connection can be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "UpdateServerFixture.h"
#include "support/FaultServer.h"
#include "support/NonRegularFiles.h"
#include "support/TinyFileSystem.h"

namespace {

using testsupport::ReachabilityResponder;

class CHttpNginx : public UpdateServerFixture {
 protected:
  void SetUp() override {
    UpdateServerFixture::SetUp();
    if (IsSkipped()) return;
    nginx.setAgentAnswer("base/Bienvenue", "", "Bienvenue\n");
    startServer();
  }
  // The version list after 5.0 arrives in the answer file; nginx logged this request line, with
  // the server's account, and answered 200.
  void expectVersionListFor50(const std::string& requestLine) {
    std::string answerPath;
    ASSERT_EQ(http.downloadFromURL(kAgent, answerPath, "5.0"), 1);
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

TEST_F(CHttpNginx, AgentAnswerChosenByVersionArrivesInTheAnswerFile) { expectVersionListFor50(kAgentRequestAfter50); }

// nginx answers 400 to a request line with a space in its target: values are sent encoded.
TEST_F(CHttpNginx, QueryValuesArriveEncodedSoThatASpaceInANameIsAnswered) {
  config->setNomApp("Sample App");
  config->setPswdApp("p&w=1");
  expectVersionListFor50(
      "GET /base/DetermineVersion?openagent&Langue=FR&nom=Sample%20App&passwd=p%26w%3D1&version=5.0 HTTP/1.1");
}

TEST_F(CHttpNginx, BinaryFileIsWrittenAsReceived) {
  ASSERT_EQ(http.downloadData(nginx.url("/base/files/part1.bin"), destination(), 0), 1);
  EXPECT_EQ(testsupport::readFile(destination()), part());
}

TEST_F(CHttpNginx, WrongServerPasswordGives401AfterThreeAttempts) {
  config->setPswdNotes("wrong");
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("Bienvenue?OpenAgent&Langue=###", answerPath, ""), 0);
  EXPECT_STATUS(code::kHttpStatus, 401);
  EXPECT_EQ(testsupport::readFile(answerPath), "");
  const auto entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.requestLine, "GET /base/Bienvenue?OpenAgent&Langue=FR HTTP/1.1");
    EXPECT_TRUE(entry.hasAuthorization());
    EXPECT_EQ(entry.status, 401);
  }
}

TEST_F(CHttpNginx, MissingAgentAnswerGives404) {
  EXPECT_EQ(http.downloadData(nginx.url("/base/Unknown?openagent"), destination(), 0), 0);
  EXPECT_STATUS(code::kHttpStatus, 404);
}

using CHttpTinyProxy = ThroughTinyProxy<CHttpNginx>;

TEST_F(CHttpTinyProxy, AnswerArrivesThroughTheProxyWithBothCredentials) {
  std::string answerPath;
  ASSERT_EQ(http.downloadFromURL(kAgent, answerPath, "5.1"), 1) << proxy->log();
  EXPECT_EQ(testsupport::readFile(answerPath), "\n");
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].requestLine,
            "GET /base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.1 HTTP/1.1");
  EXPECT_EQ(entries[0].authorization, serverAuthorization());
}

TEST_F(CHttpTinyProxy, WrongProxyPasswordGives401) {
  config->setPswdProxy("wrong");
  EXPECT_EQ(http.downloadData(nginx.url("/base/Bienvenue?OpenAgent&Langue=FR"), destination(), 0), 0);
  EXPECT_STATUS(code::kHttpStatus, 401);
  EXPECT_TRUE(nginx.accessLog().empty());
}

TEST_F(CHttpTinyProxy, ProxyThatCannotReachTheServerGives10064) {
  const uint16_t closed = testsupport::closedLoopbackPort();
  EXPECT_EQ(http.downloadData("http://127.0.0.1:" + std::to_string(closed) + "/base/x", destination(), 0), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
}

// Connection failures: the reachability host decides between "server down" (10064) and the
// connection's own error.
class CHttpUnreachable : public HttpFixture {
 protected:
  void answeringReachabilityHost() {
    responder = std::make_unique<ReachabilityResponder>(200);
    config->setPingHost(responder->address());
  }
  std::unique_ptr<ReachabilityResponder> responder;
  CHttp http;
};

TEST_F(CHttpUnreachable, ClosedPortGives10061OrWith10064WhenTheInternetAnswers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/a";
  EXPECT_EQ(http.downloadData(url, destination(), 0), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEconnrefused);
  EXPECT_TRUE(log.contains("Erreur connect : 10061", "ERROR"));

  answeringReachabilityHost();
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(http.downloadData(url, destination(), 0), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
  ASSERT_EQ(responder->requestCount(), 1u);
  EXPECT_EQ(responder->requests()[0].rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST_F(CHttpUnreachable, LookupFailuresKeepTheirNumbersUnlessTheInternetAnswers) {
  resolver.failHost("noaddress.test", platform::kWsaNoData);
  const struct {
    const char* host;
    bool internet;
    int32_t secondary;
  } cases[] = {
      {"noaddress.test", false, platform::kWsaEhostunreach},
      {"unknown.test", false, platform::kWsaHostNotFound},
      {"noaddress.test", true, platform::kWsaEhostdown},
      {"unknown.test", true, platform::kWsaEhostdown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.internet ? " with Internet" : " without Internet"));
    if (c.internet && !responder) answeringReachabilityHost();
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(http.downloadData(std::string("http://") + c.host + "/agent", destination(), 0), 0);
    EXPECT_STATUS(code::kSocketError, c.secondary);
  }
  EXPECT_TRUE(log.contains("Erreur gethostbyname : 11001", "ERROR"));
}

TEST_F(CHttpUnreachable, ThreeFailedAttemptsLeave10064EachTime) {
  answeringReachabilityHost();
  config->setUrl(("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort())).c_str());
  config->setPathUpdateLocal("INTERNET");
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("Bienvenue?OpenAgent&Langue=###", answerPath, ""), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEhostdown);
  EXPECT_EQ(responder->requestCount(), 3u);
  EXPECT_EQ(log.count("Erreur connect : 10061"), 3u);
  // The server and the probed host are addresses: neither is looked up.
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

// An empty PING_HOST turns the probe off: the connection's own failure stays, and nothing else is
// looked up or contacted.
TEST_F(CHttpUnreachable, AnEmptyPingHostSendsNoProbe) {
  config->setPingHost("");
  config->setUrl(("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort())).c_str());
  config->setPathUpdateLocal("INTERNET");
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("Bienvenue?OpenAgent&Langue=###", answerPath, ""), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEconnrefused);
  EXPECT_EQ(log.count("PING_HOST vide : pas de sonde d'accessibilité"), 3u);  // one per attempt
  EXPECT_EQ(resolver.lookupCount(), 0u);
  EXPECT_FALSE(log.contains("gethostbyname ERROR"));
}

// An address needs no lookup: a reverse one that fails (no name, a name server down) cannot keep
// the component from a server it has the address of.
TEST_F(CHttpUnreachable, DottedAddressIsConnectedWithoutAnyLookup) {
  testsupport::FaultServer server;
  server.setScript(testsupport::FaultScript::answer(testsupport::FaultScript::httpAnswer("200 OK", "x")));
  EXPECT_EQ(http.downloadData("http://127.0.0.1:" + std::to_string(server.port()) + "/", destination(), 0), 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_TRUE(http.openClientSock("127.0.0.1", server.port(), 0).valid());
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(resolver.lookupCount(), 0u);
  EXPECT_FALSE(log.contains("gethostbyaddr"));
}

TEST_F(CHttpUnreachable, NameIsConnectedToItsFirstAddress) {
  testsupport::FaultServer server;
  resolver.addHost("update.test", "127.0.0.1");
  config->setTORecv(2100);  // the long time-out of the last attempt
  platform::Socket socket = http.openClientSock("update.test", server.port(), 1);
  EXPECT_TRUE(socket.valid());
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_TRUE(log.contains("getTORecv : '2100'"));
}

// Local source: the list file of a local directory becomes the answer file, nobody is contacted.
TEST_F(CHttpUnreachable, LocalSourceCopiesTheListFile) {
  testsupport::TempDir depot;
  testsupport::writeFile(depot.sub("liste.txt"), "5.1;local\n");
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("work/zone").c_str());
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 1);
  EXPECT_EQ(answerPath, dir.sub("work/zone/inter0.tmp"));
  EXPECT_EQ(testsupport::readFile(answerPath), "5.1;local\n");

  config->setFileNameUpdateLocal("absent.txt");
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
}

// A local list is held to the bound of a server's answer: a sparse file one byte above it is
// refused before anything is copied; the bound itself is copied.
TEST_F(CHttpUnreachable, ALocalListAboveTheAgentAnswerBoundIsNotStored) {
  testsupport::TempDir depot;
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("work").c_str());
  const auto bound = static_cast<uintmax_t>(CHttp::kMaxAgentAnswer);
  std::string answerPath;
  testsupport::writeFile(depot.sub("liste.txt"), "");
  std::filesystem::resize_file(depot.sub("liste.txt"), bound + 1);
  EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_EQ(log.count("Erreur fichier liste local " + depot.sub("liste.txt") +
                      " trop long (au plus 16777216 octets) : non lu"),
            1u);
  EXPECT_TRUE(answerPath.empty());
  EXPECT_FALSE(testsupport::fileExists(dir.sub("work/inter0.tmp"))) << "nothing is copied";

  std::filesystem::resize_file(depot.sub("liste.txt"), bound);
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 1);
  EXPECT_EQ(std::filesystem::file_size(answerPath), bound);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
}

// A working directory without room for the local list: the file's failure (-1), its line naming
// the answer file and the full disk.
TEST_F(CHttpUnreachable, ALocalListThatFindsNoRoomNamesTheAnswerFile) {
  testsupport::TinyFileSystem tiny(dir.sub("tiny"), 1);
  if (!tiny.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  testsupport::TempDir depot;
  testsupport::writeFile(depot.sub("liste.txt"), std::string(size_t{2} << 20, 'l'));
  config->setPathUpdateLocal((depot.path() + "/").c_str());
  config->setFileNameUpdateLocal("liste.txt");
  config->setExtract(dir.sub("tiny").c_str());
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_TRUE(log.contains(
      "Erreur ecriture fichier de reception '" + dir.sub("tiny/inter0.tmp") + "' : disque plein (errno ", "ERROR"));
}

// No working directory, no answer: neither the server nor the local list is read, and nothing
// is written at the root of the file system.
TEST_F(CHttpUnreachable, WithoutAWorkingDirectoryNoAnswerIsFetched) {
  config->setUrl(("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort())).c_str());
  config->setPathUpdateLocal("INTERNET");
  config->setExtract("");
  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL("Bienvenue?OpenAgent&Langue=###", answerPath, "x"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_TRUE(log.contains("EXTRACT vide", "ERROR"));
  EXPECT_FALSE(log.contains("Erreur connect"));
}

// A list that is not a regular file is a list that cannot be opened: at once, with nothing
// written and the status record untouched.
TEST_F(CHttpUnreachable, ALocalListThatIsNoRegularFileIsNotOpened) {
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
    EXPECT_EQ(http.downloadFromURL("ignored###", answerPath, "x"), 0);
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    EXPECT_FALSE(testsupport::fileExists(dir.sub("inter0.tmp")));
  }
}

// A version name from the server's answers is a query value of the agent URL: one that points at
// another server is refused before any connection, so the account goes nowhere else.
TEST_F(CHttpUnreachable, AVersionNameThatPointsAtAnotherServerIsRefusedBeforeAnyConnection) {
  testsupport::FaultServer server, other;
  server.setScript(testsupport::FaultScript::answer(testsupport::FaultScript::httpAnswer("200 OK", "0\n")));
  config->setUrl(server.address().c_str());  // without scheme: "http://" in the version was taken for it
  config->setPathUpdateLocal("INTERNET");
  const char* const agent = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
  for (const std::string& version : {"http://" + other.address() + "/", "http:%2F%2F" + other.address() + "/"}) {
    SCOPED_TRACE(version);
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    std::string answerPath;
    EXPECT_EQ(http.downloadFromURL(agent, answerPath, version.c_str()), 0);
    EXPECT_STATUS(code::kSocketError, platform::kWsaEinval);
  }
  EXPECT_EQ(log.count("Erreur URL hors du serveur configuré, requête non envoyée : http"), 2u);
  EXPECT_EQ(other.connectionCount(), 0u);
  EXPECT_EQ(server.connectionCount(), 0u);

  std::string answerPath;
  EXPECT_EQ(http.downloadFromURL(agent, answerPath, "2.1"), 1);
  EXPECT_EQ(server.connectionCount(), 1u);
}

}  // namespace
