#include "procedures/CDownloadProc.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "config/StateFile.h"
#include "manager/RunSettings.h"
#include "procedures/AgentClient.h"
#include "procedures/FlagFile.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/NginxServer.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
namespace statefile = ondravel::config::statefile;

// The file loop of one version against nginx: three parts below the server URL.
class FileLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.addFile("base/pkg/a", "AAAA");
    nginx.addFile("base/pkg/b", "BB");
    nginx.addFile("base/pkg/c", "C");
    nginx.start();
    configure();
    run("mkdir -p " + dir.sub("work"));
    element.setName("3.0");
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  // A new configuration, as a new process has: it reads the state file again.
  void configure() {
    configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.sub("work").c_str());
    configuration->setUrl(nginx.url("/base").c_str());
    configuration->setExtractMode("zip");
    configuration->setZipFilePrefix(dir.sub("work/inter"));
    configuration->setProxy("");
    configuration->setPingHost(loopbackAddress(closedLoopbackPort()));
    configuration->setTORecv(2000);
    configuration->setTORecvDef(2000);
    configuration->setRetryDelayMs(0);
    configuration->setRetryWindowS(0);
    procedure = std::make_unique<CDownloadProc>(ondravel::manager::procedureSettings(*configuration), index);
  }

  // A line beginning with '/' follows the server URL directly, the others after a '/'.
  std::string list(const std::string& text = kList) {
    writeFile(dir.sub("work/inter0.tmp"), text);
    return dir.sub("work/inter0.tmp");
  }
  // The state an interrupted download of a list left: its file in progress and the list's
  // fingerprint (SHA-256 of its text), and the resume flag the driver sets on the run for that
  // version.
  void interruptedAt(const std::string& line, const std::string& listText = kList) {
    Poco::SHA2Engine digest;
    digest.update(listText);
    EXPECT_TRUE(configuration->writeDataToDatFile(kFichierEnCours, line));
    EXPECT_TRUE(configuration->writeDataToDatFile(kEmpreinteListe, Poco::DigestEngine::digestToHex(digest.digest())));
    downloadRun.setResume(true);
  }
  // The file loop over the list at listPath, its requests through the client of a run made now.
  Outcome fileLoop(const std::string& listPath) {
    ondravel::procedures::AgentClient client = ondravel::manager::agentClient(*configuration);
    return procedure->traiteFichier(client, downloadRun, &element, listPath);
  }
  std::vector<std::string> requests() {
    std::vector<std::string> lines;
    for (const AccessEntry& entry : nginx.accessLog()) lines.push_back(entry.requestLine);
    return lines;
  }

  static constexpr const char* kList = "depot/3.0\n/pkg/a\npkg/b\npkg/c\n";
  TempDir dir;
  NginxServer nginx;
  CInterConfiguration* configuration = nullptr;
  // None in use: the file loop's own behaviour, every check of an index holding.
  ondravel::procedures::IndexCheck index;
  // Made for each configuration, as the manager makes one for each run.
  std::unique_ptr<CDownloadProc> procedure;
  ondravel::base::DownloadRun downloadRun;
  CMajElement element;
};

TEST_F(FileLoop, EveryLineIsFetchedAndJoinedInOrder) {
  EXPECT_TRUE(fileLoop(list()).ok());
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
  EXPECT_EQ(element.getProgressMax(), 4);
  EXPECT_EQ(element.getProgress(), 3);
  for (const char* left : {"work/inter0.tmp", "work/inter1.tmp", "work/inter2.tmp", "work/inter3.tmp"})
    EXPECT_FALSE(fileExists(dir.sub(left))) << left;
  EXPECT_EQ(nginx.waitForAccessLog(3).size(), 3u);
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET /base/pkg/a HTTP/1.1", "GET /base/pkg/b HTTP/1.1",
                                                  "GET /base/pkg/c HTTP/1.1"}));
  // The last part's beginning, saved with its answer's header: the package held "AAAABB" then.
  std::string value;
  configuration->readDataToDatFile(kFermeture, value, 512);
  EXPECT_EQ(value, "REPRISE_POSSIBLE");
  EXPECT_NE(readFile(dir.sub("work/Kestrand.dat")).find("TAILLE_PAQUET=6\n"), std::string::npos);
}

// Without the record of the file in progress a cut download could not resume: at each attempt the
// first part's header is taken, the save that must come before its entity fails, and nothing is
// written; no later part is asked for.
TEST_F(FileLoop, AStateFileThatCannotBeWrittenEndsTheLoopBeforeAnyByteIsWritten) {
  writeFile(dir.sub("work/Kestrand.dat"), "[TELECHARGEMENT]\n");
  run("chmod a-w '" + dir.sub("work/Kestrand.dat") + "'");
  LogCapture capture;
  EXPECT_EQ(fileLoop(list()), Outcome::failure(code::kStateNotSaved));
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), code::kStateNotSaved);
  EXPECT_TRUE(capture.contains("Erreur écriture du fichier d'état '" + dir.sub("work/Kestrand.dat") + "'", "ERROR"));
  EXPECT_FALSE(fileExists(dir.sub("work/inter3_0.zip")));
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
  EXPECT_EQ(readFile(dir.sub("work/inter1.tmp")), "");
  EXPECT_EQ(requests(), std::vector<std::string>(CHttp::kAttempts, "GET /base/pkg/a HTTP/1.1"));
}

// A run cut while it joined a part leaves the package longer than the parts before it: the next
// run cuts it back to the length recorded with the part and joins the part again; a package
// shorter than that length starts the version again.
TEST_F(FileLoop, AResumeCutsThePackageBackToThePartsBeforeTheRecordedOne) {
  const struct {
    const char* name;
    const char* package;
    std::vector<std::string> requests;
  } cases[] = {
      {"a join cut short", "AAAABBC?", {"GET /base/pkg/c HTTP/1.1"}},
      {"the parts before it whole", "AAAABB", {"GET /base/pkg/c HTTP/1.1"}},
      {"a package that lost bytes",
       "AAAAB",
       {"GET /base/pkg/a HTTP/1.1", "GET /base/pkg/b HTTP/1.1", "GET /base/pkg/c HTTP/1.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = nginx.accessLog().size();
    writeFile(dir.sub("work/inter3_0.zip"), c.package);
    interruptedAt("pkg/c");
    ASSERT_TRUE(statefile::partBegins({"pkg/c", statefile::recordedListFingerprint(), 6}, {}));
    EXPECT_TRUE(fileLoop(list()).ok());
    EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
    const std::vector<AccessEntry> entries = nginx.waitForAccessLog(before + c.requests.size());
    std::vector<std::string> lines;
    for (size_t i = before; i < entries.size(); ++i) lines.push_back(entries[i].requestLine);
    EXPECT_EQ(lines, c.requests);
  }
}

TEST_F(FileLoop, AResumeSkipsToTheRecordedLineAndAppends) {
  writeFile(dir.sub("work/inter3_0.zip"), "AAAABB");
  interruptedAt("pkg/c");
  LogCapture capture;
  EXPECT_TRUE(fileLoop(list()).ok());
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
  EXPECT_TRUE(capture.contains("traiteFichier: skipping file 1", "INFO"));
  EXPECT_TRUE(capture.contains("traiteFichier: skipping file 2", "INFO"));
  EXPECT_FALSE(capture.contains("traiteFichier: skipping file 3"));
  EXPECT_TRUE(capture.contains("traiteFichier: 2 fichiers sautés, reprise au fichier 3", "INFO"));
  EXPECT_FALSE(capture.contains("reprend au premier fichier"));
  EXPECT_EQ(nginx.waitForAccessLog(1).size(), 1u);
  EXPECT_EQ(requests(), std::vector<std::string>{"GET /base/pkg/c HTTP/1.1"});
  EXPECT_FALSE(downloadRun.resumes());
}

// The loop records the fingerprint of its list with every file in progress, so that the next run
// can tell whether it still has the same list.
TEST_F(FileLoop, AnInterruptedListIsResumedByTheNextRunFromItsOwnRecord) {
  const std::string c = nginx.root() + "/base/pkg/c";
  ASSERT_EQ(std::remove(c.c_str()), 0);
  EXPECT_FALSE(fileLoop(list()).ok());
  nginx.addFile("base/pkg/c", "C");
  downloadRun.setResume(true);
  EXPECT_TRUE(fileLoop(list()).ok());
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
  nginx.waitForAccessLog(6);
  const std::vector<std::string> lines = requests();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /base/pkg/a HTTP/1.1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /base/pkg/c HTTP/1.1"), 4);
}

// The state file once gave such a line back without its quotes, and the version failed at every run.
TEST_F(FileLoop, ALineInQuotesIsResumedWhereItStopped) {
  const std::string text = "depot/3.0\n/pkg/a\npkg/b\n'pkg/c'\n";
  EXPECT_FALSE(fileLoop(list(text)).ok());
  EXPECT_NE(readFile(dir.sub("work/Kestrand.dat")).find("FICHIER_EN_COURS=\"'pkg/c'\"\n"), std::string::npos);
  nginx.addFile("base/'pkg/c'", "C");
  CInterConfiguration::releaseInstance();
  configure();
  downloadRun.setResume(true);
  LogCapture capture;
  EXPECT_TRUE(fileLoop(list(text)).ok());
  EXPECT_TRUE(capture.contains("traiteFichier: 2 fichiers sautés, reprise au fichier 3"));
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
}

// A resume that cannot go on where the record says starts the version again from its first file,
// over whatever the package held: it never joins parts of two lists, and never fails for good.
TEST_F(FileLoop, AResumeThatCannotGoOnWhereItStoppedStartsTheVersionAgain) {
  const struct {
    const char* name;
    std::function<void()> interrupt;
    const char* logged;
  } cases[] = {
      {"the recorded line is not listed", [this] { interruptedAt("pkg/zzz"); },
       "le fichier en cours 'pkg/zzz' n'est pas dans la liste, la version reprend au premier fichier"},
      {"the recorded line holds a control character", [this] { interruptedAt("pkg/c\n"); },
       "le fichier en cours 'pkg/c\\x0A' n'est pas dans la liste"},
      {"the list changed", [this] { interruptedAt("pkg/c", "depot/3.0\n/pkg/a\npkg/old\npkg/c\n"); },
       "la liste des fichiers n'est plus celle du téléchargement interrompu, la version reprend au premier fichier"},
      {"no fingerprint was recorded",
       [this] {
         interruptedAt("pkg/c");
         EXPECT_TRUE(configuration->writeDataToDatFile(kEmpreinteListe, ""));
       },
       "la liste des fichiers n'est plus celle du téléchargement interrompu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.sub("work/inter3_0.zip"), "parts of another publication");
    c.interrupt();
    const size_t before = nginx.accessLog().size();
    LogCapture capture;
    EXPECT_TRUE(fileLoop(list()).ok());
    EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAABBC");
    EXPECT_TRUE(capture.contains(c.logged, "WARN"));
    EXPECT_FALSE(capture.contains("skipping file"));
    EXPECT_EQ(nginx.waitForAccessLog(before + 3).size(), before + 3);
    EXPECT_FALSE(downloadRun.resumes());
    std::string current;
    configuration->readDataToDatFile(kFichierEnCours, current, 1024);
    EXPECT_EQ(current, "pkg/c");
  }
}

TEST_F(FileLoop, AResumeFarIntoALongListLogsABoundedNumberOfLines) {
  std::string text = "depot/3.0\n";
  for (int i = 1; i < 300000; ++i) text += "pkg/s" + std::to_string(i) + "\n";
  text += "pkg/c\n";
  interruptedAt("pkg/c", text);
  LogCapture capture;
  EXPECT_TRUE(fileLoop(list(text)).ok());
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "C");
  EXPECT_EQ(capture.count("traiteFichier: skipping file "), 100u);
  EXPECT_TRUE(capture.contains("traiteFichier: 299999 fichiers sautés, reprise au fichier 300000", "INFO"));
  EXPECT_LT(capture.lines().size(), 300u);
  EXPECT_EQ(element.getProgressMax(), 300001);
  EXPECT_EQ(element.getProgress(), 300000);
}

TEST_F(FileLoop, AFileThatFailsThreeAttemptsStopsTheLoopResumably) {
  writeFile(dir.sub("work/inter0.tmp"), "depot/3.0\n/pkg/a\npkg/missing\npkg/c\n");
  EXPECT_FALSE(fileLoop(dir.sub("work/inter0.tmp")).ok());
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), code::kHttpStatus);
  EXPECT_EQ(CErreur::getInstance()->getSecondaryCode(), 404);
  std::string fermeture, current;
  configuration->readDataToDatFile(kFermeture, fermeture, 512);
  configuration->readDataToDatFile(kFichierEnCours, current, 1024);
  EXPECT_EQ(fermeture, "REPRISE_POSSIBLE");
  EXPECT_EQ(current, "pkg/missing");
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAA");
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
}

// The server URL and a line of 1000 characters go beyond the 1023 of a file URL: refused like
// the transport's texts beyond their sizes, nothing sent.
TEST_F(FileLoop, AFileUrlBeyond1023CharactersIsRefusedBeforeItsRequest) {
  LogCapture capture;
  writeFile(dir.sub("work/inter0.tmp"), "depot/3.0\n/pkg/a\npkg/" + std::string(996, 'x') + "\npkg/c\n");
  EXPECT_FALSE(fileLoop(dir.sub("work/inter0.tmp")).ok());
  EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), code::kSocketError);
  EXPECT_EQ(CErreur::getInstance()->getSecondaryCode(), platform::kWsaEinval);
  EXPECT_EQ(capture.count("URL trop longue"), 1u);
  EXPECT_EQ(nginx.waitForAccessLog(1).size(), 1u);
  EXPECT_EQ(requests(), std::vector<std::string>{"GET /base/pkg/a HTTP/1.1"});
  EXPECT_EQ(readFile(dir.sub("work/inter3_0.zip")), "AAAA");
}

// The flag file is written in place of a link planted under its name, never through it, and a
// FIFO there is removed without waiting for its other end.
TEST(FlagFile, IsNeverWrittenThroughALinkAndAFifoUnderItsNameIsRemoved) {
  TempDir dir;
  TempDir outside;
  writeFile(outside.sub("secret"), "secret\n");
  const std::string flag = dir.sub("MajDist.tmp");
  ASSERT_EQ(::symlink(outside.sub("secret").c_str(), flag.c_str()), 0);
  EXPECT_TRUE(ondravel::procedures::createFileFlag(flag, "3.0", dir.path()));
  EXPECT_FALSE(std::filesystem::is_symlink(flag));
  EXPECT_EQ(readFile(flag), "3.0|" + dir.path() + "\n");
  EXPECT_EQ(readFile(outside.sub("secret")), "secret\n");
  std::filesystem::remove(flag);
  ASSERT_EQ(::mkfifo(flag.c_str(), 0600), 0);
  {
    FifoWatchdog watchdog(flag);
    EXPECT_TRUE(ondravel::procedures::deleteFileFlag(flag));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(flag)));
}

}  // namespace
