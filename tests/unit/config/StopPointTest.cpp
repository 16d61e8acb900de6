/*
 * Runs stopDownloadThread inside a real thread and checks what it leaves behind: the state values,
 * the file list, the log lines, the release callback and the thread's exit code. A temporary
 * directory stands for the working directory, and the CInterConfiguration singleton is pointed at
 * it with setExtract before any state is written. The thread is always joined before anything is
 * checked. The configuration is released at the end of each round, so that the next one starts
 * from its own directory.
 */
#include "config/StopPoint.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "platform/Thread.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;

// One stop point with what it is given and what it must leave. An empty string in the state fields
// means the value has been cleared.
struct StopCase {
  const char* name;
  StopPoint point;
  bool withFileList;
  uint32_t exitCode;
  const char* quitLine;  // the first line, operation included
  // What the state file holds afterwards.
  const char* fichierEnCours;
  const char* currentVersion;
};

// Reads one value through the configuration object, so it shows the state held in memory and not
// necessarily what reached the disk.
std::string stateValue(CInterConfiguration* configuration, int32_t key) {
  std::string value;
  configuration->readDataToDatFile(key, value, 1024);
  return value;
}

TEST(StopPoint, EachPointLeavesItsStateLogsItsLinesAndEndsTheThreadWithItsCode) {
  // A stop between parts keeps the current file and version and ends with 0; a stop between
  // versions clears both and ends with 1.
  const StopCase cases[] = {
      {"between parts", StopPoint::BetweenParts, true, 0,
       "[CDownloadProc::traiteFichier]: On quitte le thread de téléchargement (paquet)!!!", "pkg/b", "2.0"},
      {"between versions", StopPoint::BetweenVersions, false, 1,
       "[CGestionMaj::downloadUntil]: On quitte le thread de téléchargement (M@J)!!!", "", ""},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CInterConfiguration* configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.path().c_str());
    // The state of a download under way. FERMETURE starts as REPRISE_POSSIBLE, so finding
    // PARTIELLE later proves that the stop wrote it.
    EXPECT_TRUE(configuration->writeDataToDatFile({{kFichierEnCours, "pkg/b"}, {kEmpreinteListe, "f00d"}}));
    EXPECT_TRUE(configuration->writeDataToDatFile(kCurrentVersion, "2.0"));
    EXPECT_TRUE(configuration->writeDataToDatFile(kFermeture, "REPRISE_POSSIBLE"));
    const std::string list = dir.sub("inter0.tmp");
    writeFile(list, "depot/2.0\npkg/a\npkg/b\n");
    std::atomic<bool> released{false};
    LogCapture capture;
    // The lambda promises a uint32_t but returns none: stopDownloadThread ends the thread itself,
    // and the exit code checked below is the one it chose. The captured locals are used by
    // reference, so they must outlive the wait.
    auto thread = platform::Thread::create([&]() -> uint32_t {
      stopDownloadThread(
          c.point, [&] { released = true; }, c.withFileList ? list : std::string());
    });
    ASSERT_TRUE(thread);
    ASSERT_TRUE(thread->wait());
    EXPECT_EQ(thread->exitCode(), c.exitCode);
    EXPECT_TRUE(released);
    // The list is deleted only when its path was passed; with an empty path the file stays.
    EXPECT_EQ(fileExists(list), !c.withFileList);
    EXPECT_EQ(stateValue(configuration, kFermeture), "PARTIELLE");
    EXPECT_EQ(stateValue(configuration, kFichierEnCours), c.fichierEnCours);
    EXPECT_EQ(stateValue(configuration, kCurrentVersion), c.currentVersion);
    EXPECT_EQ(stateValue(configuration, kEmpreinteListe), "f00d");
    const long quit = capture.indexOf(c.quitLine);
    // Keeps the text up to and including the first ']', for example
    // "[CDownloadProc::traiteFichier]", so that the exit line is looked for under the same
    // operation as the quit line.
    const std::string operation = std::string(c.quitLine).substr(0, std::string(c.quitLine).find(']') + 1);
    const long exit = capture.indexOf(operation + ": ExitThread");
    EXPECT_GE(quit, 0);
    EXPECT_GT(exit, quit);
    EXPECT_TRUE(capture.contains(c.quitLine, "INFO"));
    EXPECT_FALSE(capture.contains("non bloquant"));
    CInterConfiguration::releaseInstance();
  }
}

// A stop the state file cannot record is said to the host: the next run will not resume.
TEST(StopPoint, AStopTheStateFileCannotRecordPublishesItsCode) {
  for (const StopPoint point : {StopPoint::BetweenParts, StopPoint::BetweenVersions}) {
    TempDir dir;
    CInterConfiguration* configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.path().c_str());
    writeFile(dir.sub("Kestrand.dat"), "[TELECHARGEMENT]\nFERMETURE=REPRISE_POSSIBLE\n");
    ASSERT_EQ(run("chmod a-w '" + dir.sub("Kestrand.dat") + "'"), 0);
    // The error object is shared by the whole process. It is cleared first so that kStateNotSaved
    // can come only from this stop, and cleared again at the end so that later tests do not
    // inherit it.
    CErreur::getInstance()->setErrorCode(code::kOk, code::kNoDetail);
    LogCapture capture;
    auto thread = platform::Thread::create([&]() -> uint32_t { stopDownloadThread(point, [] {}); });
    ASSERT_TRUE(thread);
    ASSERT_TRUE(thread->wait());
    EXPECT_EQ(CErreur::getInstance()->getPrimaryCode(), code::kStateNotSaved);
    EXPECT_TRUE(capture.contains("Erreur écriture du fichier d'état '" + dir.sub("Kestrand.dat") + "'", "ERROR"));
    // The memory document, which a later run of this process reads, holds the stop.
    EXPECT_EQ(stateValue(configuration, kFermeture), "PARTIELLE");
    CErreur::getInstance()->setErrorCode(code::kOk, code::kNoDetail);
    CInterConfiguration::releaseInstance();
  }
}

}  // namespace
